// The thread that answers the library's message boxes.
#include "message_box_answerer.h"

#include "conformance.h"

#include <cstdio>

namespace {

const DWORD pollInterval = 50;
// How long an answered box may take to go.
const DWORD closeLimit = 10000;
// The message's static control in the system's message box template.
const int messageControlId = 0xFFFF;
const int statusLineId = 1015;

std::string WindowText(HWND window) {
    char text[1024] = "";
    if (window)
        GetWindowTextA(window, text, sizeof text);
    return text;
}

bool IsDialogClass(HWND window) {
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    return lstrcmpA(className, "#32770") == 0;
}

// A box of this process's: a dialog with an OK button, which the progress window lacks. Looked at
// without sending the window a message, since the host thread may be busy.
BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !IsDialogClass(window) ||
        !GetDlgItem(window, IDOK))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

MessageBoxAnswerer::MessageBoxAnswerer(const char* during, DWORD limit)
    : during_(during), limit_(limit), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      thread_(CreateThread(nullptr, 0, AnswerLoop, this, 0, nullptr)) {
    ok(stop_ && thread_, "the message box answerer starts");
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    if (thread_)
        Finish();
    if (stop_)
        CloseHandle(stop_);
}

std::vector<AnsweredBox> MessageBoxAnswerer::Finish() {
    if (!thread_)
        return answered_;
    SetEvent(stop_);
    // The answerer may be waiting on one of this thread's windows for its text.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    CloseHandle(thread_);
    thread_ = nullptr;
    return answered_;
}

DWORD WINAPI MessageBoxAnswerer::AnswerLoop(LPVOID self) {
    MessageBoxAnswerer& answerer = *static_cast<MessageBoxAnswerer*>(self);
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(answerer.stop_, pollInterval) == WAIT_TIMEOUT) {
        if (GetTickCount() - start >= answerer.limit_) {
            std::printf("failed: %s did not end within %lu ms\n", answerer.during_.c_str(),
                        static_cast<unsigned long>(answerer.limit_));
            std::fflush(stdout);
            ExitProcess(static_cast<UINT>(conformance::counts().failures + 1));
        }
        HWND box = nullptr;
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
        if (box)
            answerer.Answer(box);
    }
    return 0;
}

// The texts are read while the box is up: the host thread then runs the box's own message loop.
void MessageBoxAnswerer::Answer(HWND box) {
    AnsweredBox seen;
    seen.caption = WindowText(box);
    char text[1024] = "";
    GetDlgItemTextA(box, messageControlId, text, sizeof text);
    seen.text = text;
    seen.owner = GetWindow(box, GW_OWNER);
    seen.ownerCaption = WindowText(seen.owner);
    char status[256] = "";
    if (seen.owner)
        GetDlgItemTextA(seen.owner, statusLineId, status, sizeof status);
    seen.ownerStatus = status;
    seen.ownerOwner = seen.owner ? GetWindow(seen.owner, GW_OWNER) : nullptr;
    answered_.push_back(seen);

    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    const DWORD answeredAt = GetTickCount();
    while (IsWindow(box) && GetTickCount() - answeredAt < closeLimit)
        Sleep(pollInterval);
    ok(!IsWindow(box), "the answered box \"%s\" goes", seen.text.c_str());
}
