// The debug privilege and the visitor that ends the first process of a name.
#include "ProcessTermination.h"

#include "ProcessWalk.h"

namespace {

const char serverServiceProgram[] = "VornatService.exe";

// Ends the process when its name is the one in userData, and ends the walk there, so that only
// the first process of that name is ended, also when it refuses to be.
LONG WINAPI TerminateNamedProcess(DWORD processId, WORD task16, const char* name, LPARAM userData) {
    if (lstrcmpiA(name, reinterpret_cast<const char*>(userData)) != 0)
        return 1;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
    if (process) {
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
    return 0;
}

} // namespace

bool EnablePrivilege(HANDLE token, const char* privilege, bool enable) {
    TOKEN_PRIVILEGES privileges;
    ZeroMemory(&privileges, sizeof privileges);
    if (!LookupPrivilegeValueA(nullptr, privilege, &privileges.Privileges[0].Luid))
        return false;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    // Success also for a privilege the token lacks, then with ERROR_NOT_ALL_ASSIGNED.
    return GetLastError() == ERROR_SUCCESS;
}

LONG TerminateServerServiceProcess() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        EnablePrivilege(token, "SeDebugPrivilege", true); // the walk goes on without it
        CloseHandle(token);
    }
    return EnumerateProcesses(TerminateNamedProcess,
                              reinterpret_cast<LPARAM>(serverServiceProgram));
}
