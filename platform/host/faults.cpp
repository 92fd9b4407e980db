// The table of injected faults, by host call, and its names for W32_FAULTS.
#include "faults.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace host {
namespace {

constexpr int kCalls = static_cast<int>(HostCall::Count);

std::atomic<int> faults[kCalls];

struct CallName {
    HostCall call;
    const char* name;
};
// The names of the host calls themselves, as W32_FAULTS gives them.
constexpr CallName callNames[] = {{HostCall::Open, "open"},
                                  {HostCall::Read, "read"},
                                  {HostCall::Write, "write"},
                                  {HostCall::Close, "close"},
                                  {HostCall::Unlink, "unlink"},
                                  {HostCall::Rename, "rename"},
                                  {HostCall::Stat, "stat"},
                                  {HostCall::Lstat, "lstat"},
                                  {HostCall::Fstat, "fstat"},
                                  {HostCall::Fsync, "fsync"},
                                  {HostCall::Ftruncate, "ftruncate"},
                                  {HostCall::Lseek, "lseek"},
                                  {HostCall::Pwrite, "pwrite"},
                                  {HostCall::Chmod, "chmod"},
                                  {HostCall::Fchmod, "fchmod"},
                                  {HostCall::Futimens, "futimens"},
                                  {HostCall::Access, "access"},
                                  {HostCall::Dup2, "dup2"},
                                  {HostCall::Fcntl, "fcntl"},
                                  {HostCall::Mmap, "mmap"},
                                  {HostCall::Getxattr, "getxattr"},
                                  {HostCall::Setxattr, "setxattr"},
                                  {HostCall::Removexattr, "removexattr"},
                                  {HostCall::Mkdir, "mkdir"},
                                  {HostCall::Rmdir, "rmdir"},
                                  {HostCall::Opendir, "opendir"},
                                  {HostCall::Readdir, "readdir"},
                                  {HostCall::Chdir, "chdir"},
                                  {HostCall::Getcwd, "getcwd"},
                                  {HostCall::Flock, "flock"},
                                  {HostCall::Pipe2, "pipe2"},
                                  {HostCall::Fork, "fork"},
                                  {HostCall::Execve, "execve"},
                                  {HostCall::PosixSpawn, "posix_spawn"},
                                  {HostCall::PosixSpawnp, "posix_spawnp"},
                                  {HostCall::Socket, "socket"},
                                  {HostCall::Bind, "bind"},
                                  {HostCall::Connect, "connect"},
                                  {HostCall::Listen, "listen"},
                                  {HostCall::Accept4, "accept4"},
                                  {HostCall::Send, "send"},
                                  {HostCall::Recv, "recv"},
                                  {HostCall::Shutdown, "shutdown"},
                                  {HostCall::Setsockopt, "setsockopt"},
                                  {HostCall::Getsockopt, "getsockopt"},
                                  {HostCall::Getsockname, "getsockname"},
                                  {HostCall::Ioctl, "ioctl"}};

constexpr bool OneNamePerCallInOrder() {
    for (int i = 0; i < kCalls; ++i)
        if (static_cast<int>(callNames[i].call) != i)
            return false;
    return sizeof callNames / sizeof callNames[0] == kCalls;
}
static_assert(OneNamePerCallInOrder(), "a name for every call, in the order of HostCall");

struct ErrnoName {
    const char* name;
    int value;
};
#define ERRNO_NAME(e)                                                                              \
    { #e, e }
// EINTR is left out on purpose: a fault stays, and callers retry an interrupted call.
const ErrnoName errnoNames[] = {
    ERRNO_NAME(ENOSPC),       ERRNO_NAME(EACCES),     ERRNO_NAME(EPERM),
    ERRNO_NAME(ENOENT),       ERRNO_NAME(EIO),        ERRNO_NAME(EMFILE),
    ERRNO_NAME(ENFILE),       ERRNO_NAME(EROFS),      ERRNO_NAME(EDQUOT),
    ERRNO_NAME(EBUSY),        ERRNO_NAME(EEXIST),     ERRNO_NAME(ENOTDIR),
    ERRNO_NAME(EISDIR),       ERRNO_NAME(ENOTEMPTY),  ERRNO_NAME(EXDEV),
    ERRNO_NAME(EBADF),        ERRNO_NAME(EINVAL),     ERRNO_NAME(ENOMEM),
    ERRNO_NAME(EAGAIN),       ERRNO_NAME(EFBIG),      ERRNO_NAME(ENAMETOOLONG),
    ERRNO_NAME(ENOEXEC),      ERRNO_NAME(EPIPE),      ERRNO_NAME(ENOTSUP),
    ERRNO_NAME(ECONNREFUSED), ERRNO_NAME(ECONNRESET), ERRNO_NAME(EADDRINUSE),
    ERRNO_NAME(ENETUNREACH),  ERRNO_NAME(ETIMEDOUT),  ERRNO_NAME(ENOBUFS)};
#undef ERRNO_NAME

void LoadEnvironmentFaults() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* text = std::getenv("W32_FAULTS"))
            InjectFaultsFromText(text);
    });
}

int CallNamed(const std::string& name) {
    for (int i = 0; i < kCalls; ++i)
        if (name == callNames[i].name)
            return i;
    return -1;
}

int ErrnoNamed(const std::string& name) {
    for (const auto& e : errnoNames)
        if (name == e.name)
            return e.value;
    return 0;
}

} // namespace

bool Faulted(HostCall call) {
    LoadEnvironmentFaults();
    int err = faults[static_cast<int>(call)].load(std::memory_order_relaxed);
    if (err == 0)
        return false;
    errno = err;
    return true;
}

void InjectFault(HostCall call, int err) {
    LoadEnvironmentFaults();
    faults[static_cast<int>(call)] = err;
}

void ClearFaults() {
    LoadEnvironmentFaults();
    for (auto& f : faults)
        f = 0;
}

bool InjectFaultsFromText(const std::string& text) {
    bool ok = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        size_t eq = item.find('=');
        int call = eq == std::string::npos ? -1 : CallNamed(item.substr(0, eq));
        int err = eq == std::string::npos ? 0 : ErrnoNamed(item.substr(eq + 1));
        if (call < 0 || err == 0)
            ok = false;
        else
            faults[call] = err;
        start = end + 1;
    }
    return ok;
}

} // namespace host
