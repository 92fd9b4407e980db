// The stop sequence, carried through however the process ends after the Ctrl+C.
#include "StopSequence.h"

#include "Database.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex finishing;
bool finished = false;
CError* pendingError = nullptr;
std::atomic<bool> stopBegun{false};

void FinishStopAtExit() {
    FinishStop();
    // Ended by the JVM or the default handler after our own Ctrl+C: the stop was
    // asked for and has been carried out, so the program ends as it would have.
    if (stopBegun)
        std::_Exit(0);
}

} // namespace

void ShowError(CError* error) {
    char text[1024];
    wsprintfA(text, "Exception: %.900s, errorcode %d\r\n", error->message, error->code);
    MessageBoxA(nullptr, text, "Vornat", MB_ICONERROR);
    delete error;
}

void GuardStopAtExit() {
    std::atexit(FinishStopAtExit);
}

void BeginStop(CError* error) {
    {
        std::lock_guard<std::mutex> guard(finishing);
        pendingError = error;
    }
    stopBegun = true;
    // Registered once more, so that an exit() started by the Ctrl+C runs the guard
    // first, before the destructors of anything the program built since its start.
    std::atexit(FinishStopAtExit);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

void FinishStop() {
    std::lock_guard<std::mutex> guard(finishing);
    if (finished)
        return;
    finished = true;
    if (pendingError) {
        ShowError(pendingError);
        pendingError = nullptr;
    }
    StopDatabase();
}
