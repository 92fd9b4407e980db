// The fault-injectable wrappers around the host's file calls.
#include "faults.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::atomic<int> faults[static_cast<int>(HostCall::Count)];

const char* const callNames[] = {"open",   "read",  "write", "close", "unlink",
                                 "rename", "mkdir", "rmdir", "stat",  "fsync"};

struct ErrnoName {
    const char* name;
    int value;
};
const ErrnoName errnoNames[] = {{"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
                                {"ENOENT", ENOENT}, {"EIO", EIO},       {"EMFILE", EMFILE},
                                {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EBUSY", EBUSY}};

void LoadEnvironmentFaults() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* text = std::getenv("W32_FAULTS"))
            InjectFaultsFromText(text);
    });
}

// Returns true (with errno set) when the call is to fail.
bool Faulted(HostCall call) {
    LoadEnvironmentFaults();
    int err = faults[static_cast<int>(call)].load(std::memory_order_relaxed);
    if (err == 0)
        return false;
    errno = err;
    return true;
}

} // namespace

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
        int call = -1, err = 0;
        for (int i = 0; i < static_cast<int>(HostCall::Count); ++i)
            if (eq != std::string::npos && item.compare(0, eq, callNames[i]) == 0 &&
                std::strlen(callNames[i]) == eq)
                call = i;
        for (const auto& e : errnoNames)
            if (eq != std::string::npos && item.substr(eq + 1) == e.name)
                err = e.value;
        if (call < 0 || err == 0)
            ok = false;
        else
            faults[call] = err;
        start = end + 1;
    }
    return ok;
}

int Open(const char* path, int flags, mode_t mode) {
    return Faulted(HostCall::Open) ? -1 : ::open(path, flags | O_CLOEXEC, mode);
}
ssize_t Read(int fd, void* buf, size_t n) {
    return Faulted(HostCall::Read) ? -1 : ::read(fd, buf, n);
}
ssize_t Write(int fd, const void* buf, size_t n) {
    return Faulted(HostCall::Write) ? -1 : ::write(fd, buf, n);
}
bool WriteFully(int fd, const void* buf, size_t n) {
    const char* bytes = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t written = Write(fd, bytes + done, n - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}
int Close(int fd) {
    if (Faulted(HostCall::Close)) {
        ::close(fd); // never leak the descriptor, even when reporting a failure
        return -1;
    }
    return ::close(fd);
}
int Unlink(const char* path) {
    return Faulted(HostCall::Unlink) ? -1 : ::unlink(path);
}
int Rename(const char* from, const char* to) {
    return Faulted(HostCall::Rename) ? -1 : ::rename(from, to);
}
int Mkdir(const char* path, mode_t mode) {
    return Faulted(HostCall::Mkdir) ? -1 : ::mkdir(path, mode);
}
int Rmdir(const char* path) {
    return Faulted(HostCall::Rmdir) ? -1 : ::rmdir(path);
}
int Stat(const char* path, struct stat* st) {
    return Faulted(HostCall::Stat) ? -1 : ::stat(path, st);
}
int Fsync(int fd) {
    return Faulted(HostCall::Fsync) ? -1 : ::fsync(fd);
}

} // namespace host
