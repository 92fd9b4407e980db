// Installing and starting the Vornat Server service.
#include "ServerService.h"

#include "HostVariables.h"
#include "InstallerPaths.h"
#include "InstallerState.h"
#include "LibraryRelocation.h"
#include "ProgressWindow.h"
#include "ServiceControl.h"

namespace {

const char serverService[] = "Vornat Server";
// Each list is a name, its NUL, and one more NUL.
const char onPostgreSql[] = "postmaster\0";
const char onMySql[] = "MySQL Server\0";
const LONG postgreSqlChosen = 2;

const DWORD serverStartPause = 500;

// False when the creation failed, after saying so.
bool CreateServerService(HWND progressWindow) {
    ShowStatus(progressWindow, "Installing Vornat Server service...");
    const char* dependencies =
        GetNumberVariable("<Database>") == postgreSqlChosen ? onPostgreSql : onMySql;
    // Unquoted, as the service manager of the NT family expects it.
    char binaryPath[MAX_PATH];
    BuildFolderPath(binaryPath, "<InstallDir>", "bin\\VornatService.exe");
    if (CreateAutoStartService(binaryPath, serverService, dependencies))
        return true;
    ReportSevere(progressWindow, "Couldn't create Vornat Server service");
    return false;
}

} // namespace

bool InstallServerService(HWND progressWindow) {
    const bool created = ServiceExists(serverService) || CreateServerService(progressWindow);
    // The libraries go also without the service: the server must not meet them at any start.
    MoveConflictingLibraries();
    if (installerState.rebootRequired || !created)
        return !created;
    Sleep(serverStartPause);
    ShowStatus(progressWindow, "Starting Vornat Server. This may take a while. Please wait...");
    if (!StartNamedService(serverService)) {
        ReportSevere(progressWindow, "Couldn't start Vornat server");
        return true;
    }
    installerState.serverStarted = true;
    return false;
}
