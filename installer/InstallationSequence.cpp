// The installation sequence of both editions.
#include "InstallationSequence.h"

#include "DatabaseServices.h"
#include "HostVariables.h"
#include "InstallationKey.h"
#include "InstallerPaths.h"
#include "InstallerState.h"
#include "JavaSecurity.h"
#include "LibraryRelocation.h"
#include "ProgressWindow.h"
#include "RegistryValues.h"
#include "ServerService.h"

namespace {

// The bits of "InstalledServicesFlags".
const DWORD serverServiceFlag = 1;
const DWORD mySqlServiceFlag = 2;
const DWORD postgreSqlServicesFlags = 12; // ipc-daemon and postmaster
const LONG mySqlChosen = 1;

// The first steps of both editions: the progress window, the Java security settings of the
// runtime (and of the development kit when there is one), and postmaster marked as a system
// file, whatever the database.
HWND BeginSetup(HWND window) {
    HWND progressWindow = CreateProgressWindow(window);
    ShowStatus(progressWindow, "Updating Java security settings...");
    char path[MAX_PATH];
    BuildFolderPath(path, "<JREHome>", "lib\\security\\java.security");
    UpdateJavaSecurity(path);
    if (*GetTextVariable("<JDKHome>") != '\0') {
        BuildFolderPath(path, "<JDKHome>", "jre\\lib\\security\\java.security");
        UpdateJavaSecurity(path);
    }
    BuildFolderPath(path, "<InstallDir>", "psql\\bin\\postmaster");
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_SYSTEM);
    return progressWindow;
}

// The key is the installation's own: opened, never created, and left alone when missing.
void WriteInstallationValues(const DWORD* servicesFlags) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    if (servicesFlags)
        SetDwordValue(key, "InstalledServicesFlags", *servicesFlags);
    SetDwordValue(key, "SQLServerPort", installerState.databasePort);
    RegCloseKey(key);
}

// Not waited for, and a failed start is not reported.
void StartServerProgram() {
    char commandLine[MAX_PATH] = "\"";
    char folder[MAX_PATH];
    BuildFolderPath(folder, "<InstallDir>", "bin\\VornatServer.exe\" /silent");
    AppendToPath(commandLine, folder);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

} // namespace

void RunServiceEditionSetup(HWND window) {
    HWND progressWindow = BeginSetup(window);
    DWORD servicesFlags = serverServiceFlag;
    bool databaseInstalled;
    if (GetNumberVariable("<Database>") == mySqlChosen) {
        databaseInstalled = InstallMySqlService(progressWindow);
        servicesFlags += mySqlServiceFlag;
    } else {
        databaseInstalled = InstallPostgreSqlServices(progressWindow);
        servicesFlags += postgreSqlServicesFlags;
    }
    WriteInstallationValues(&servicesFlags);
    if (databaseInstalled)
        InstallServerService(progressWindow);
    DestroyWindow(progressWindow);
}

void RunStandaloneEditionSetup(HWND window) {
    HWND progressWindow = BeginSetup(window);
    WriteInstallationValues(nullptr);
    MoveConflictingLibraries();
    if (!installerState.rebootRequired) {
        ShowStatus(progressWindow, "Starting server...");
        StartServerProgram();
    }
    DestroyWindow(progressWindow);
}
