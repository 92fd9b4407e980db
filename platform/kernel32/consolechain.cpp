// The console control handler chain: SetConsoleCtrlHandler and running the chain for one event.
#include "console.h"

#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace k32 {
namespace {

// One link: a handler of the product, or the handlers another library put on our signals.
struct Link {
    PHANDLER_ROUTINE routine = nullptr;
    std::shared_ptr<const ForeignHandlers> foreign;
};

struct Chain {
    std::mutex lock;
    std::vector<Link> links; // the last registered at the back
    bool signalsTaken = false;
};

Chain& TheChain() {
    static Chain* chain = new Chain; // handlers may run while static destructors do
    return *chain;
}

// Before links are added: a foreign handler found on our signals goes in as the newest link.
// Lock held.
void TakeSignalsInto(Chain& c) {
    ForeignHandlers found = TakeConsoleSignals();
    c.signalsTaken = true;
    if (!found.empty())
        c.links.push_back({nullptr, std::make_shared<const ForeignHandlers>(std::move(found))});
}

void CallForeign(const struct sigaction& action, int signal) {
    siginfo_t info{};
    info.si_signo = signal;
    info.si_code = SI_USER;
    info.si_pid = getpid();
    info.si_uid = getuid();
    if (action.sa_flags & SA_SIGINFO)
        action.sa_sigaction(signal, &info, nullptr);
    else
        action.sa_handler(signal);
}

// True when the link handled the event and the chain ends.
bool RunLink(const Link& link, DWORD event) {
    if (link.routine)
        return link.routine(event) != FALSE;
    auto it = link.foreign->find(SignalForEvent(event));
    if (it == link.foreign->end())
        return false;
    CallForeign(it->second, it->first);
    return true;
}

} // namespace

void TakeConsoleSignalsOnce() {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.signalsTaken)
        TakeSignalsInto(c);
}

void RunHandlerChain(DWORD event) {
    std::vector<Link> links;
    {
        Chain& c = TheChain();
        std::lock_guard<std::mutex> guard(c.lock);
        links = c.links; // a handler may change the chain while it runs
    }
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        if (RunLink(*it, event))
            return;
    ExitProcess(128 + static_cast<UINT>(SignalForEvent(event))); // the default handler
}

} // namespace k32

extern "C" BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
    k32::Chain& c = k32::TheChain();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!HandlerRoutine) {
        k32::TakeSignalsInto(c);
        k32::SetCtrlCIgnored(Add != FALSE);
        return TRUE;
    }
    if (Add) {
        k32::TakeSignalsInto(c);
        c.links.push_back({HandlerRoutine, nullptr});
        return TRUE;
    }
    for (auto it = c.links.rbegin(); it != c.links.rend(); ++it) {
        if (it->routine == HandlerRoutine) {
            c.links.erase(std::next(it).base()); // the most recent registration goes
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
