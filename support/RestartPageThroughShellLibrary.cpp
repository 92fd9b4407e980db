// Opens the restart page through SHELL32.DLL loaded at run time, for a program
// that does not link the shell; tells the user in a message box when it cannot.
#include "PendingInstallation.h"

#include <windows.h>

namespace {
typedef HINSTANCE(WINAPI* ShellExecuteFunction)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
}

void OpenRestartPageThroughShellLibrary(const char* pagePath) {
    HMODULE shell = LoadLibraryA("SHELL32.DLL");
    ShellExecuteFunction shellExecute =
        shell ? reinterpret_cast<ShellExecuteFunction>(GetProcAddress(shell, "ShellExecuteA"))
              : nullptr;
    if (shellExecute)
        shellExecute(nullptr, "open", pagePath, nullptr, nullptr, SW_SHOW);
    else
        MessageBoxA(nullptr, pendingInstallationMessage, "Vornat", MB_OK);
}
