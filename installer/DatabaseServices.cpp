// Installing and starting the database services, with the Parameters keys that cygrunsrv and
// ipc-daemon read.
#include "DatabaseServices.h"

#include "HostVariables.h"
#include "InstallerPaths.h"
#include "ProgressWindow.h"
#include "RegistryValues.h"
#include "ServiceControl.h"

namespace {

const char mySqlService[] = "MySQL Server";
const char ipcDaemonService[] = "ipc-daemon";
const char postmasterService[] = "postmaster";
// Each list is a name, its NUL, and one more NUL.
const char postmasterDependencies[] = "ipc-daemon\0";

const char ipcDaemonParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\ipc-daemon\\Parameters";
const char postmasterParametersKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters";

// The Cygwin layer's paths, below the PostgreSQL folder of the installation.
const char postgresLog[] = "/postgres.log";
const char postmasterArguments[] = "-D /db -i";
const char postmasterProgram[] = "/bin/postmaster";
const DWORD stopAtShutdown = 1;
const DWORD stopSignal = 2; // SIGINT: PostgreSQL's fast shutdown

const DWORD mySqlStartPause = 1000;
const DWORD ipcDaemonStartPause = 500;
const DWORD postmasterStartPause = 5000;

HKEY CreateParametersKey(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

bool WriteIpcDaemonParameters() {
    HKEY key = CreateParametersKey(ipcDaemonParametersKey);
    if (!key)
        return false;
    SetDwordValue(key, "Debug", 0);
    SetDwordValue(key, "TightSecurity", 0);
    RegCloseKey(key);
    return true;
}

// In the order in which cygrunsrv's own installation writes them.
bool WritePostmasterParameters() {
    HKEY key = CreateParametersKey(postmasterParametersKey);
    if (!key)
        return false;
    SetTextValue(key, "StdOut", postgresLog);
    SetTextValue(key, "StdErr", postgresLog);
    SetTextValue(key, "AppArgs", postmasterArguments);
    SetTextValue(key, "AppPath", postmasterProgram);
    SetDwordValue(key, "Shutdown", stopAtShutdown);
    SetDwordValue(key, "TermSig", stopSignal);
    RegCloseKey(key);
    return true;
}

// Creates a missing PostgreSQL service under the account that the database page verified; its
// logon's result does not matter. False when the creation failed, after saying so.
bool CreateAccountService(HWND progressWindow, const char* name, const char* below,
                          const char* dependencies, const char* installing,
                          const char* creationFailed) {
    if (ServiceExists(name))
        return true;
    ShowStatus(progressWindow, installing);
    char binaryPath[MAX_PATH];
    BuildFolderPath(binaryPath, "<InstallDir>", below);
    if (!CreateAutoStartService(binaryPath, name, dependencies)) {
        ReportSevere(progressWindow, creationFailed);
        return false;
    }
    const char* account = GetTextVariable("<AdminName>");
    const char* password = GetTextVariable("<AdminPassword>");
    SetServiceLogon(name, account, password);
    return true;
}

} // namespace

bool InstallMySqlService(HWND progressWindow) {
    if (!ServiceExists(mySqlService)) {
        ShowStatus(progressWindow, "Installing MySQL Server service...");
        char binaryPath[MAX_PATH];
        BuildFolderPath(binaryPath, "<InstallDir>", "mysql\\bin\\mysqld-nt.exe");
        if (!CreateAutoStartService(binaryPath, mySqlService, nullptr)) {
            ReportSevere(progressWindow, "Couldn't create MySQL Server service");
            return false;
        }
    }
    ShowStatus(progressWindow, "Starting MySQL Server...");
    if (StartNamedService(mySqlService))
        Sleep(mySqlStartPause);
    else
        ReportSevere(progressWindow, "Couldn't start MySQL server");
    return true;
}

bool InstallPostgreSqlServices(HWND progressWindow) {
    // The program path stays unquoted, as the service manager of the NT family expects it.
    if (!CreateAccountService(
            progressWindow, ipcDaemonService, "psql\\bin\\ipc-daemon.exe \"--service\"", nullptr,
            "Installing IPC-Daemon service...", "Couldn't create IPC-Daemon service"))
        return false;
    if (!CreateAccountService(progressWindow, postmasterService, "psql\\bin\\cygrunsrv.exe",
                              postmasterDependencies, "Installing PostgreSQL Server service...",
                              "Couldn't create PostgreSQL Server service"))
        return false;
    const bool ipcDaemonParameters = WriteIpcDaemonParameters();
    if (!WritePostmasterParameters() || !ipcDaemonParameters)
        return false;

    ShowStatus(progressWindow, "Starting IPC-Daemon. This may take a while. Please wait...");
    if (!StartNamedService(ipcDaemonService)) {
        ReportSevere(progressWindow, "Couldn't start IPC-Daemon");
        return true;
    }
    Sleep(ipcDaemonStartPause);
    ShowStatus(progressWindow, "Starting PostgreSQL Server. This may take a while. Please wait...");
    if (!StartNamedService(postmasterService)) {
        ReportSevere(progressWindow, "Couldn't start PostgreSQL Server");
        return true;
    }
    Sleep(postmasterStartPause);
    return true;
}
