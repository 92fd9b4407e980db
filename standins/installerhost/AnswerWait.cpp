// Unattended runs: holding a page's press back until a file exists, its messages still handled.
#include "AnswerWait.h"

#include <windows.h>

#include <chrono>

namespace setup {
namespace {

constexpr DWORD kPollMilliseconds = 100;

bool FileExists(const std::string& windowsPath) {
    return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Dispatches what is queued; false once WM_QUIT came (it is posted again for the wizard's loop).
bool PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

} // namespace

bool WaitForFile(const std::string& windowsPath, unsigned limitSeconds) {
    // Real time, not the machine's clock: the limit guards the run, not the product.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        if (FileExists(windowsPath))
            return true;
        if (!PumpMessages() || std::chrono::steady_clock::now() >= end)
            return false;
        Sleep(kPollMilliseconds);
    }
}

} // namespace setup
