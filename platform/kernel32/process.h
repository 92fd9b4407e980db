// Process objects: what a process HANDLE stands for, for children and for any other host process.
//
// A process is known by its host pid and held by a pidfd, so that a handle
// keeps naming the same process even after the pid has been reused. Every
// handle to the same process within this process shares one record, which
// keeps the exit status once it is known.
//
// Exit codes. A process that ends by itself reports its host exit status (the
// low 8 bits of what it passed to exit or ExitProcess). One killed by a signal
// reports 128 + the signal number, as a shell does, so that it never reads as
// success; TerminateProcess(h, code) makes the process read as `code` through
// the handles of the process that terminated it. Only the parent can learn a
// process's exit status on this host: a process that is not our child and
// ended without our TerminateProcess reports kUnknownExitCode.
#pragma once

#include "handles.h"

#include <memory>
#include <mutex>
#include <sys/types.h>

namespace k32 {

// The exit code of a process that ended out of our sight.
constexpr DWORD kUnknownExitCode = 0xFFFFFFFFu;

// The pseudo handle of the calling process (GetCurrentProcess).
inline HANDLE CurrentProcessPseudoHandle() {
    return reinterpret_cast<HANDLE>(-1);
}

class ProcessRecord {
  public:
    // Takes ownership of pidfd. A child is reaped by us; any other process is only watched.
    ProcessRecord(pid_t pid, int pidfd, bool child);
    ~ProcessRecord();
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;

    pid_t Pid() const { return pid_; }
    // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT, or WAIT_FAILED.
    DWORD WaitForEnd(DWORD timeoutMs);
    // STILL_ACTIVE while it runs, then its exit code.
    DWORD ExitCode();
    // Kills the process; false with ERROR_ACCESS_DENIED when it has already ended.
    bool Terminate(UINT exitCode);

  private:
    bool HasEnded(); // collects the status when the process has ended; lock held
    bool ended_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    bool terminated_ = false;
    DWORD terminateCode_ = 0;
    pid_t pid_;
    int pidfd_;
    bool child_;
    std::mutex lock_;
};

// The record of a process: the shared one of our own child, else a new one. Null with
// ERROR_INVALID_PARAMETER when there is no such process.
std::shared_ptr<ProcessRecord> FindProcess(pid_t pid);

// The shared record of our child with that pid while someone holds it (also after its end,
// until it is reaped), or null.
std::shared_ptr<ProcessRecord> KnownChild(pid_t pid);

// Makes a record of a child just started and keeps it for later OpenProcess calls.
std::shared_ptr<ProcessRecord> AdoptChild(pid_t pid);

// Reaps children whose records have all been closed while they still ran. CreateProcessA
// calls it, so that no more zombies stay than such children have ended since the last start.
void ReapAbandonedChildren();

// A process handle (also the thread handle that CreateProcessA returns, which ends with it).
class ProcessObject : public KernelObject {
  public:
    ProcessObject(std::shared_ptr<ProcessRecord> record, DWORD access)
        : record_(std::move(record)), access_(access) {}
    DWORD Wait(DWORD timeoutMs) override;
    ProcessRecord& Record() { return *record_; }
    bool Allows(DWORD access) const { return (access_ & access) == access; }

  private:
    std::shared_ptr<ProcessRecord> record_;
    DWORD access_;
};

// The object that the pseudo handle stands for (for WaitForSingleObject(GetCurrentProcess())).
std::shared_ptr<ProcessObject> CurrentProcessObject();

// The record behind a process handle or the pseudo handle, if the handle grants the access;
// null with the last error set otherwise.
std::shared_ptr<ProcessRecord> ProcessForHandle(HANDLE handle, DWORD access);

} // namespace k32
