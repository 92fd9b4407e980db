// Process records: waiting for a process's end through its pidfd, its exit code, and reaping.
#include "process.h"

#include "../host/clock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace k32 {
namespace {

int PidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Our children that have records now, so that OpenProcess of their pid shares the record.
struct Known {
    std::weak_ptr<ProcessRecord> record;
    const ProcessRecord* address; // to recognise it without locking the weak pointer
};

struct ChildRegistry {
    std::mutex lock;
    std::map<pid_t, Known> children;
    std::vector<std::pair<pid_t, int>> abandoned; // pid and pidfd of children nobody holds
};

ChildRegistry& Registry() {
    static ChildRegistry* registry = new ChildRegistry; // outlives static destructors
    return *registry;
}

void ForgetChild(pid_t pid, const ProcessRecord* record) {
    ChildRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.children.find(pid);
    if (it != r.children.end() && it->second.address == record)
        r.children.erase(it);
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR && timeoutMs == 0);
    return n > 0;
}

DWORD CodeFromStatus(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED)
        return static_cast<DWORD>(info.si_status);
    return 128 + static_cast<DWORD>(info.si_status);
}

// Milliseconds to the deadline, rounded up so that a wait never ends early.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

} // namespace

ProcessRecord::ProcessRecord(pid_t pid, int pidfd, bool child)
    : pid_(pid), pidfd_(pidfd), child_(child) {
    if (pidfd_ < 0) { // gone before we could hold it
        ended_ = true;
        exitCode_ = kUnknownExitCode;
    }
}

ProcessRecord::~ProcessRecord() {
    if (child_)
        ForgetChild(pid_, this);
    if (pidfd_ < 0)
        return;
    if (child_ && !HasEnded()) {
        ChildRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.abandoned.emplace_back(pid_, pidfd_);
        return;
    }
    close(pidfd_);
}

bool ProcessRecord::HasEnded() {
    if (ended_)
        return true;
    if (!Readable(pidfd_, 0))
        return false;
    siginfo_t info{};
    // A child is reaped here; another process's parent keeps its right to reap it.
    int flags = WEXITED | WNOHANG | (child_ ? 0 : WNOWAIT);
    bool known =
        waitid(static_cast<idtype_t>(P_PIDFD), pidfd_, &info, flags) == 0 && info.si_pid != 0;
    ended_ = true;
    exitCode_ = known ? CodeFromStatus(info) : kUnknownExitCode;
    bool killedByUs = known ? (info.si_code == CLD_KILLED && info.si_status == SIGKILL) : true;
    if (terminated_ && killedByUs)
        exitCode_ = terminateCode_;
    if (child_)
        ForgetChild(pid_, this); // the pid is free for reuse from now on
    return true;
}

DWORD ProcessRecord::WaitForEnd(DWORD timeoutMs) {
    auto deadline = host::DeadlineAfter(timeoutMs == INFINITE ? 0 : timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (HasEnded())
                return WAIT_OBJECT_0;
        }
        int left = timeoutMs == INFINITE ? -1 : MillisecondsLeft(deadline);
        if (left == 0)
            return WAIT_TIMEOUT;
        Readable(pidfd_, left); // woken by the end, a signal or the deadline; checked above
    }
}

DWORD ProcessRecord::ExitCode() {
    std::lock_guard<std::mutex> guard(lock_);
    return HasEnded() ? exitCode_ : static_cast<DWORD>(STILL_ACTIVE);
}

bool ProcessRecord::Terminate(UINT exitCode) {
    std::lock_guard<std::mutex> guard(lock_);
    if (HasEnded()) {
        SetLastError(ERROR_ACCESS_DENIED); // as Windows answers for a process that has ended
        return false;
    }
    if (syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0) {
        SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return false;
    }
    terminated_ = true;
    terminateCode_ = exitCode;
    return true;
}

std::shared_ptr<ProcessRecord> AdoptChild(pid_t pid) {
    auto record = std::make_shared<ProcessRecord>(pid, PidfdOpen(pid), true);
    ChildRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.children[pid] = Known{record, record.get()};
    return record;
}

std::shared_ptr<ProcessRecord> KnownChild(pid_t pid) {
    ChildRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.children.find(pid);
    return it != r.children.end() ? it->second.record.lock() : nullptr;
}

std::shared_ptr<ProcessRecord> FindProcess(pid_t pid) {
    if (auto record = KnownChild(pid))
        return record;
    int fd = pid > 0 ? PidfdOpen(pid) : -1;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER); // Windows' answer for an id that names no process
        return nullptr;
    }
    return std::make_shared<ProcessRecord>(pid, fd, false);
}

void ReapAbandonedChildren() {
    ChildRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto& list = r.abandoned;
    for (size_t i = 0; i < list.size();) {
        siginfo_t info{};
        int rc = waitid(static_cast<idtype_t>(P_PIDFD), list[i].second, &info, WEXITED | WNOHANG);
        if (rc == 0 && info.si_pid == 0) {
            ++i; // still running
            continue;
        }
        close(list[i].second);
        list[i] = list.back();
        list.pop_back();
    }
}

} // namespace k32
