// OpenProcess, TerminateProcess, GetExitCodeProcess, ExitProcess and the current process.
#include "process.h"
#include "processdetach.h"
#include "processlist.h"

#include <cstdio>
#include <unistd.h>

namespace k32 {
namespace {

constexpr DWORD kQueryLimitedInformation = 0x1000; // PROCESS_QUERY_LIMITED_INFORMATION

bool DeniedUnless(bool allowed) {
    if (!allowed)
        SetLastError(ERROR_ACCESS_DENIED);
    return !allowed;
}

} // namespace

DWORD ProcessObject::Wait(DWORD timeoutMs) {
    if (DeniedUnless(Allows(SYNCHRONIZE)))
        return WAIT_FAILED;
    return record_->WaitForEnd(timeoutMs);
}

std::shared_ptr<ProcessObject> CurrentProcessObject() {
    auto record = FindProcess(getpid());
    return record ? std::make_shared<ProcessObject>(std::move(record), PROCESS_ALL_ACCESS)
                  : nullptr;
}

std::shared_ptr<ProcessRecord> ProcessForHandle(HANDLE handle, DWORD access) {
    if (handle == CurrentProcessPseudoHandle())
        return FindProcess(getpid());
    auto object = LookupHandleAs<ProcessObject>(handle);
    if (!object)
        return nullptr;
    bool allowed = object->Allows(access) || (access == PROCESS_QUERY_INFORMATION &&
                                              object->Allows(kQueryLimitedInformation));
    if (DeniedUnless(allowed))
        return nullptr;
    return std::shared_ptr<ProcessRecord>(object, &object->Record());
}

} // namespace k32

// Only a process of the machine can be opened (processlist.h), and only by root or its own user;
// our own child, whose handle we hold, also after its end. Windows checks the access when the
// handle is opened, not when it is used.
extern "C" HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                     DWORD dwProcessId) {
    auto record = k32::KnownChild(static_cast<pid_t>(dwProcessId));
    if (!record) {
        host::MachineProcess listed;
        if (!k32::FindListedProcess(dwProcessId, listed))
            return nullptr;
        if (!k32::MayOpen(listed)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        record = k32::FindProcess(static_cast<pid_t>(dwProcessId));
        if (!record)
            return nullptr;
    }
    return k32::InsertHandle(
        std::make_shared<k32::ProcessObject>(std::move(record), dwDesiredAccess),
        bInheritHandle != FALSE);
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    if (hProcess == k32::CurrentProcessPseudoHandle())
        _exit(static_cast<int>(uExitCode)); // ends at once, as on Windows: no detach, no atexit
    auto record = k32::ProcessForHandle(hProcess, PROCESS_TERMINATE);
    return record && record->Terminate(uExitCode);
}

extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto record = k32::ProcessForHandle(hProcess, PROCESS_QUERY_INFORMATION);
    if (!record)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *lpExitCode = record->ExitCode();
    return TRUE;
}

// As Windows ends a process: the other threads end with it, and neither the atexit handlers
// nor the static destructors of the program run (only its exit() runs those). Nothing of the
// platform waits for the end: registry changes and service reports are made when asked for,
// and locks and console entries go with the descriptors. The standard output's buffer is
// written out, unless another thread is writing to it at that moment.
extern "C" void WINAPI ExitProcess(UINT uExitCode) {
    k32::RunProcessDetach();
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    _exit(static_cast<int>(uExitCode));
}

extern "C" HANDLE WINAPI GetCurrentProcess(void) {
    return k32::CurrentProcessPseudoHandle();
}

extern "C" DWORD WINAPI GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}
