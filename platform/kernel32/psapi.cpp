// PSAPI: EnumProcesses, EnumProcessModules and GetModuleBaseNameA over the machine's process list.
//
// Another process shows one module, its program, at the image base that Windows programs are
// linked for; the calling process shows its own main module handle. A 16-bit task or a DLL of
// another process is never listed.
#include <windows.h>
#include <psapi.h>

#include "process.h"
#include "processlist.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace k32 {
namespace {

constexpr DWORD kModuleQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// The program's module of another process: the usual image base of a Windows program.
HMODULE const kOtherProgramModule = reinterpret_cast<HMODULE>(0x00400000);

bool IsSelf(const ProcessRecord& record) {
    return record.Pid() == getpid();
}

HMODULE ProgramModule(const ProcessRecord& record) {
    return IsSelf(record) ? GetModuleHandleA(nullptr) : kOtherProgramModule;
}

// The process behind a handle opened for reading its modules, while it still runs.
bool ModuleProcess(HANDLE handle, std::shared_ptr<ProcessRecord>& record,
                   host::MachineProcess& listed) {
    record = ProcessForHandle(handle, kModuleQueryAccess);
    if (!record)
        return false;
    if (record->ExitCode() != STILL_ACTIVE || !FindListedProcess(record->Pid(), listed)) {
        SetLastError(ERROR_PARTIAL_COPY); // its memory is gone: nothing to read
        return false;
    }
    return true;
}

// The base name of another module of the calling process, from its file name.
std::string OwnModuleBaseName(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "";
    std::string name(path, length);
    size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace
} // namespace k32

// *lpcbNeeded is the number of bytes returned: equal to cb, the list may have been cut short.
extern "C" BOOL WINAPI EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) {
    if (!lpcbNeeded || (!lpidProcess && cb >= sizeof(DWORD))) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    std::vector<host::MachineProcess> processes;
    if (!k32::ListProcesses(processes))
        return FALSE;
    size_t count = std::min<size_t>(processes.size(), cb / sizeof(DWORD));
    for (size_t i = 0; i < count; ++i)
        lpidProcess[i] = static_cast<DWORD>(processes[i].pid);
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(DWORD));
    return TRUE;
}

// *lpcbNeeded is the room all the modules need, whatever cb was.
extern "C" BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb,
                                          LPDWORD lpcbNeeded) {
    std::shared_ptr<k32::ProcessRecord> record;
    host::MachineProcess listed;
    if (!k32::ModuleProcess(hProcess, record, listed))
        return FALSE;
    if (!lpcbNeeded || (!lphModule && cb >= sizeof(HMODULE))) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (cb >= sizeof(HMODULE))
        lphModule[0] = k32::ProgramModule(*record);
    *lpcbNeeded = sizeof(HMODULE);
    return TRUE;
}

// The module's file name, cut to nSize - 1 characters and always terminated; its length.
extern "C" DWORD WINAPI GetModuleBaseNameA(HANDLE hProcess, HMODULE hModule, LPSTR lpBaseName,
                                           DWORD nSize) {
    std::shared_ptr<k32::ProcessRecord> record;
    host::MachineProcess listed;
    if (!k32::ModuleProcess(hProcess, record, listed))
        return 0;
    std::string name;
    if (!hModule || hModule == k32::ProgramModule(*record))
        name = k32::ProgramFileName(listed);
    else if (k32::IsSelf(*record))
        name = k32::OwnModuleBaseName(hModule);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE); // no module of that process
        return 0;
    }
    if (!lpBaseName || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t length = std::min<size_t>(name.size(), nSize - 1);
    std::memcpy(lpBaseName, name.data(), length);
    lpBaseName[length] = '\0';
    return static_cast<DWORD>(length);
}
