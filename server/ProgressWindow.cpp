// The startup window's thread: shows the server log as it grows, until told to close or it stalls.
#include "ProgressWindow.h"

#include "InstallationKey.h"
#include "ProgressWindowIds.h"
#include "ServerSettings.h"

#include <cstdlib>

HANDLE progressEvent = nullptr;

namespace {

const DWORD windowLifeLimit = 600000;
const DWORD logQuietLimit = 180000;
const DWORD passInterval = 250;

// The server log's path: the installation directory's bin\serverlog.txt.
bool ReadLogPath(char* logPath) {
    lstrcpyA(logPath, ".\\"); // where the value is missing
    return ReadInstallationDirectory(logPath) != InstallationDirectory::NoKey &&
           AppendToPath(logPath, "bin\\serverlog.txt");
}

// Shows the whole log with its last three lines at the top of the box.
void ShowLog(HWND dialog, HANDLE file, DWORD size) {
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text)
        return;
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ReadFile(file, text, size, &read, nullptr);
    text[read] = 0;
    SetDlgItemTextA(dialog, IDC_PROGRESS_LOG, text);
    std::free(text);
    LRESULT lines = SendDlgItemMessageA(dialog, IDC_PROGRESS_LOG, EM_GETLINECOUNT, 0, 0);
    SendDlgItemMessageA(dialog, IDC_PROGRESS_LOG, EM_LINESCROLL, 0, lines < 3 ? 0 : lines - 3);
}

// Lets the window's messages through; false when a quit message arrived.
bool PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0))
            return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

} // namespace

DWORD WINAPI ProgressThread(LPVOID) {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                     nullptr, ProgressDialogProc, 0);
    SetDlgItemTextA(dialog, IDC_PROGRESS_LOG, "Waiting for database server to start up...");
    char logPath[MAX_PATH];
    if (!ReadLogPath(logPath))
        return 0; // the window goes with the thread
    DeleteFileA(logPath);
    ShowWindow(GetDlgItem(dialog, IDC_PROGRESS_LOG_LABEL), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, IDC_PROGRESS_LOG), SW_SHOW);
    SetDlgItemTextA(dialog, IDC_PROGRESS_LOG,
                    "Waiting for database server to finalize initialization...");

    DWORD start = GetTickCount();
    DWORD lastChange = start;
    DWORD lastSize = 0;
    while (GetTickCount() - start < windowLifeLimit) {
        if (!PumpMessages()) {
            DestroyWindow(dialog);
            return 0;
        }
        if (WaitForSingleObject(progressEvent, passInterval) == WAIT_OBJECT_0)
            break;
        if (GetTickCount() - lastChange > logQuietLimit) {
            DestroyWindow(dialog);
            return static_cast<DWORD>(-1);
        }
        HANDLE log = CreateFileA(logPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log == INVALID_HANDLE_VALUE)
            continue;
        DWORD size = GetFileSize(log, nullptr);
        if (size != INVALID_FILE_SIZE && size != lastSize) {
            lastChange = GetTickCount();
            lastSize = size;
            ShowLog(dialog, log, size);
        }
        CloseHandle(log);
    }
    DestroyWindow(dialog);
    return 1;
}
