// StandaloneLauncher: opens the console of the standalone edition, starting VornatServer if needed.
#include <windows.h>

#include <commctrl.h>

#include "Console.h"
#include "InstalledProgram.h"
#include "PendingInstallation.h"

bool CheckPendingInstallation() {
    return RunPendingInstallationCheck(standaloneLauncherPendingCheck);
}

namespace {

const DWORD pollInterval = 250;
const DWORD gracePeriod = 10000;
const DWORD startLimit = 600000;

// Only whether the open succeeds matters; the handle is closed at once.
bool EventExists(const char* name) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!event)
        return false;
    CloseHandle(event);
    return true;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InitCommonControls();
    if (CheckPendingInstallation())
        return 0;
    if (EventExists("VornatRunningEvent")) {
        OpenConsole();
        return 1;
    }
    if (EventExists("VornatShutdownEvent"))
        return 1; // a VornatServer is starting or stopping
    PROCESS_INFORMATION server = {};
    if (!StartInstalledProgram("VornatServer.exe", &server))
        return 1;
    CloseHandle(server.hProcess);
    CloseHandle(server.hThread);

    DWORD start = GetTickCount();
    while (GetTickCount() - start < startLimit) {
        if (EventExists("VornatRunningEvent")) {
            OpenConsole();
            return 1;
        }
        Sleep(pollInterval);
        if (GetTickCount() - start > gracePeriod && !EventExists("VornatShutdownEvent"))
            return 1; // the server has gone away
    }
    OpenConsole();
    return 1;
}
