// The service control manager wrapper: each operation opens the local machine's manager, does
// one thing, closes every handle it opened and answers a plain result. None shows a message.
//
// The nine service functions of ADVAPI32.DLL are bound at run time, so that the library loads
// on Windows 95/98/Me too, where every operation simply fails.
#pragma once

#include <windows.h>

// The service functions; usable only when all nine are bound.
struct ServiceApi {
    SC_HANDLE(WINAPI* OpenSCManagerA)(LPCSTR machine, LPCSTR database, DWORD access);
    SC_HANDLE(WINAPI* OpenServiceA)(SC_HANDLE manager, LPCSTR name, DWORD access);
    BOOL(WINAPI* CloseServiceHandle)(SC_HANDLE handle);
    BOOL(WINAPI* QueryServiceStatus)(SC_HANDLE service, LPSERVICE_STATUS status);
    BOOL(WINAPI* StartServiceA)(SC_HANDLE service, DWORD count, LPCSTR* arguments);
    BOOL(WINAPI* ControlService)(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
    BOOL(WINAPI* ChangeServiceConfigA)
    (SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl, LPCSTR binaryPath,
     LPCSTR group, LPDWORD tag, LPCSTR dependencies, LPCSTR account, LPCSTR password,
     LPCSTR displayName);
    SC_HANDLE(WINAPI* CreateServiceA)
    (SC_HANDLE manager, LPCSTR name, LPCSTR displayName, DWORD access, DWORD type, DWORD start,
     DWORD errorControl, LPCSTR binaryPath, LPCSTR group, LPDWORD tag, LPCSTR dependencies,
     LPCSTR account, LPCSTR password);
    BOOL(WINAPI* DeleteService)(SC_HANDLE service);
};

extern ServiceApi serviceApi;

// Binds the nine functions unless they are bound already; true when all nine are. A call that
// fails leaves what it found, and the next call tries again.
bool LoadServiceApi();

// The administrator-rights test: the manager opens with all access.
bool CanInstallServices();

// False only when the manager says that the service does not exist; a manager that cannot be
// opened, or a service that exists but refuses the status right, counts as existing.
bool ServiceExists(const char* serviceName);

// The service's current state (SERVICE_RUNNING and the others); SERVICE_STOPPED also when it is
// missing or cannot be queried; -1 when the manager cannot be opened; 0 without the functions.
int QueryServiceState(const char* serviceName);

// StartServiceA without arguments; does not wait for the service to run, and fails for a
// running one.
bool StartNamedService(const char* serviceName);

// Makes the service run under the account with the password; nothing else of it changes.
bool SetServiceLogon(const char* serviceName, const char* account, const char* password);

// Creates an automatic own-process service run as LocalSystem, displayed under its name.
// binaryPath is its command line as it is; dependencies is null or service names each ended by
// a NUL, with one more NUL after the last.
bool CreateAutoStartService(const char* binaryPath, const char* serviceName,
                            const char* dependencies);
