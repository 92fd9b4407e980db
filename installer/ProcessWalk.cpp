// The process walk: Tool Help where the system has it, the process-status library on NT 4.0,
// and the 16-bit tasks through VDMDBG, all bound at run time.
#include "ProcessWalk.h"

#include <tlhelp32.h>
#include <vdmdbg.h>

namespace {

typedef HANDLE(WINAPI* CreateSnapshotFunction)(DWORD flags, DWORD processId);
typedef BOOL(WINAPI* ProcessEntryFunction)(HANDLE snapshot, PROCESSENTRY32* entry);
typedef BOOL(WINAPI* EnumProcessesFunction)(DWORD* ids, DWORD size, DWORD* returned);
typedef BOOL(WINAPI* EnumProcessModulesFunction)(HANDLE process, HMODULE* modules, DWORD size,
                                                 DWORD* needed);
typedef DWORD(WINAPI* GetModuleBaseNameFunction)(HANDLE process, HMODULE module, LPSTR name,
                                                 DWORD size);
typedef INT(WINAPI* EnumTasksFunction)(DWORD processId, TASKENUMPROCEX callback, LPARAM data);

// The first size of the process id buffer, doubled while the list fills it.
const DWORD firstIdBufferSize = 1024;

template <class Function> Function Lookup(HMODULE library, const char* name) {
    return library ? reinterpret_cast<Function>(GetProcAddress(library, name)) : nullptr;
}

void Release(HMODULE library) {
    if (library)
        FreeLibrary(library);
}

// What the task callback needs to hand each 16-bit task of one NTVDM process to the visitor.
struct TaskRelay {
    DWORD processId;
    ProcessVisitor visitor;
    LPARAM userData;
    DWORD stopped; // 1 once the visitor asked to end the walk
};

BOOL WINAPI RelayTask(DWORD threadId, WORD module16, WORD task16, PSZ moduleName, PSZ fileName,
                      LPARAM data) {
    TaskRelay* relay = reinterpret_cast<TaskRelay*>(data);
    if (relay->visitor(relay->processId, task16, fileName, relay->userData) != 0)
        return FALSE;
    relay->stopped = 1;
    return TRUE; // ends the task listing
}

bool IsVdmProcess(const char* name) {
    return lstrcmpiA(name, "NTVDM.EXE") == 0;
}

// Lists the 16-bit tasks of an NTVDM process; true when the visitor ended the walk.
bool VisitTasks(EnumTasksFunction enumTasks, DWORD processId, ProcessVisitor visitor,
                LPARAM userData) {
    TaskRelay relay = {processId, visitor, userData, 0};
    enumTasks(processId, RelayTask, reinterpret_cast<LPARAM>(&relay));
    return relay.stopped != 0;
}

struct ProcessStatusApi {
    EnumProcessesFunction enumProcesses;
    EnumProcessModulesFunction enumModules;
    GetModuleBaseNameFunction baseName;
    EnumTasksFunction enumTasks;
};

// The ids of all processes in a buffer of the process heap, which grows until the list is no
// longer cut off at its end; null when it cannot be had.
DWORD* FetchProcessIds(const ProcessStatusApi& api, DWORD* count) {
    for (DWORD size = firstIdBufferSize;; size *= 2) {
        DWORD* ids = static_cast<DWORD*>(HeapAlloc(GetProcessHeap(), 0, size));
        DWORD returned = 0;
        if (!ids)
            return nullptr;
        if (!api.enumProcesses(ids, size, &returned)) {
            HeapFree(GetProcessHeap(), 0, ids);
            return nullptr;
        }
        if (returned != size) {
            *count = returned / sizeof(DWORD);
            return ids;
        }
        HeapFree(GetProcessHeap(), 0, ids);
    }
}

// The base name of the process's first module; empty when the process or its modules cannot be
// read.
void ReadProcessName(const ProcessStatusApi& api, DWORD processId, char* name) {
    name[0] = 0;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process)
        return;
    HMODULE first = nullptr;
    DWORD needed = 0;
    if (api.enumModules(process, &first, sizeof first, &needed) &&
        api.baseName(process, first, name, MAX_PATH) == 0)
        name[0] = 0;
    CloseHandle(process);
}

void VisitListedProcesses(const ProcessStatusApi& api, const DWORD* ids, DWORD count,
                          ProcessVisitor visitor, LPARAM userData) {
    char name[MAX_PATH];
    for (DWORD i = 0; i < count; ++i) {
        ReadProcessName(api, ids[i], name);
        if (visitor(ids[i], 0, name, userData) == 0)
            return;
        if (IsVdmProcess(name) && VisitTasks(api.enumTasks, ids[i], visitor, userData))
            return;
    }
}

// Windows NT 4.0, which has no Tool Help.
LONG WalkWithProcessStatus(ProcessVisitor visitor, LPARAM userData) {
    HMODULE psapi = LoadLibraryA("PSAPI.DLL");
    HMODULE vdmdbg = LoadLibraryA("VDMDBG.DLL");
    ProcessStatusApi api = {
        Lookup<EnumProcessesFunction>(psapi, "EnumProcesses"),
        Lookup<EnumProcessModulesFunction>(psapi, "EnumProcessModules"),
        Lookup<GetModuleBaseNameFunction>(psapi, "GetModuleBaseNameA"),
        Lookup<EnumTasksFunction>(vdmdbg, "VDMEnumTaskWOWEx"),
    };
    DWORD* ids = nullptr;
    DWORD count = 0;
    if (api.enumProcesses && api.enumModules && api.baseName && api.enumTasks)
        ids = FetchProcessIds(api, &count);
    if (ids)
        VisitListedProcesses(api, ids, count, visitor, userData);
    Release(psapi);
    Release(vdmdbg);
    if (ids)
        HeapFree(GetProcessHeap(), 0, ids);
    return 1;
}

void VisitSnapshot(HANDLE snapshot, ProcessEntryFunction first, ProcessEntryFunction next,
                   EnumTasksFunction enumTasks, ProcessVisitor visitor, LPARAM userData) {
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL found = first(snapshot, &entry); found; found = next(snapshot, &entry)) {
        if (visitor(entry.th32ProcessID, 0, entry.szExeFile, userData) == 0)
            return;
        if (enumTasks && IsVdmProcess(entry.szExeFile) &&
            VisitTasks(enumTasks, entry.th32ProcessID, visitor, userData))
            return;
        entry.dwSize = sizeof entry;
    }
}

// Windows 95/98/Me and the NT family after NT 4.0; only the NT family runs NTVDM.
LONG WalkWithToolHelp(bool ntFamily, ProcessVisitor visitor, LPARAM userData) {
    HMODULE kernel = LoadLibraryA("Kernel32.DLL");
    HMODULE vdmdbg = ntFamily ? LoadLibraryA("VDMDBG.DLL") : nullptr;
    auto createSnapshot = Lookup<CreateSnapshotFunction>(kernel, "CreateToolhelp32Snapshot");
    auto first = Lookup<ProcessEntryFunction>(kernel, "Process32First");
    auto next = Lookup<ProcessEntryFunction>(kernel, "Process32Next");
    auto enumTasks = Lookup<EnumTasksFunction>(vdmdbg, "VDMEnumTaskWOWEx");
    LONG result = 1;
    if (createSnapshot && first && next && (enumTasks || !ntFamily)) {
        HANDLE snapshot = createSnapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) {
            result = 0;
        } else {
            VisitSnapshot(snapshot, first, next, enumTasks, visitor, userData);
            CloseHandle(snapshot);
        }
    }
    Release(kernel);
    Release(vdmdbg);
    return result;
}

} // namespace

LONG EnumerateProcesses(ProcessVisitor visitor, LPARAM userData) {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return 0;
    const bool ntFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    if (ntFamily && version.dwMajorVersion == 4)
        return WalkWithProcessStatus(visitor, userData);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
        (ntFamily && version.dwMajorVersion > 4))
        return WalkWithToolHelp(ntFamily, visitor, userData);
    return 0; // NT 3.x and Win32s
}
