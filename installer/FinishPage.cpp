// Page 12: the restart offer and the start of the wait for the server.
#include "FinishPage.h"

#include "InstallerState.h"
#include "ProcessTermination.h"
#include "ServerStartupWait.h"
#include "WizardPages.h"

namespace {

const int openConsoleBox = 55;
const int serverLogView = 57;

const char restartText[] = "Your computer must be rebooted before you can use Vornat. Click Ok "
                           "to reboot your computer now.";

// The restart is asked for and not checked: a refusal leaves the user to restart by hand.
void RestartWindows() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        EnablePrivilege(token, "SeShutdownPrivilege", true);
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

} // namespace

LONG EnterFinishPage(HWND page) {
    ShowControl(page, serverLogView, false);
    // Without a pending restart the console is offered in the standalone edition, and on the NT
    // family once the installation has started the service.
    if (installerState.rebootRequired || (installerState.ntFamily && !installerState.serverStarted))
        ShowControl(page, openConsoleBox, false);
    return 0;
}

LONG FinishPageCommand(HWND page, WPARAM wParam) {
    if (LOWORD(wParam) != nextCommand)
        return 0;
    if (installerState.rebootRequired) {
        if (MessageBoxA(page, restartText, "Vornat", MB_OKCANCEL) == IDOK)
            RestartWindows();
        return 0;
    }
    // Read also when the page hid the box: a host may leave it ticked.
    if (IsDlgButtonChecked(page, openConsoleBox) == BST_CHECKED) {
        if (installerState.ntFamily)
            WaitForServerService(page);
        else
            WaitForStandaloneServer(page);
    }
    return 0;
}
