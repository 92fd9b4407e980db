// ServiceLauncher: opens the console of the service edition, starting the service first if needed.
#include <windows.h>

#include <commctrl.h>

#include "Console.h"
#include "InstalledProgram.h"
#include "PendingInstallation.h"
#include "ServiceState.h"

bool CheckPendingInstallation() {
    return RunPendingInstallationCheck(serviceLauncherPendingCheck);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InitCommonControls();
    if (CheckPendingInstallation())
        return 0;
    if (QueryServiceState("Vornat Server") == SERVICE_RUNNING) {
        OpenConsole();
        return 1;
    }
    PROCESS_INFORMATION startServer = {};
    if (!StartInstalledProgram("StartServer.exe", &startServer))
        return 1;
    WaitForSingleObject(startServer.hProcess, INFINITE);
    CloseHandle(startServer.hProcess);
    CloseHandle(startServer.hThread);
    if (QueryServiceState("Vornat Server") == SERVICE_RUNNING)
        OpenConsole();
    return 1;
}
