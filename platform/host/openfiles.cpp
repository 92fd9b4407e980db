// The machine's processes' open descriptors, read from /proc/<pid>/fd and fdinfo.
#include "openfiles.h"

#include "directories.h"
#include "files.h"
#include "machineprocesses.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace host {
namespace {

std::string FdPath(pid_t pid, const std::string& fd, const char* folder) {
    return "/proc/" + std::to_string(pid) + "/" + folder + "/" + fd;
}

// A descriptor that CreateFileA opened holds OFD share locks, which fdinfo lists as "lock:".
bool TakesPartInSharing(pid_t pid, const std::string& fd) {
    std::string info;
    return ReadWholeFile(FdPath(pid, fd, "fdinfo"), info) &&
           info.find("\nlock:") != std::string::npos;
}

bool HoldsOpen(pid_t pid, const std::string& target) {
    std::vector<std::string> fds;
    if (!ListDirectory("/proc/" + std::to_string(pid) + "/fd", fds))
        return false; // another user's process, or one that has just ended
    char link[PATH_MAX];
    for (const auto& fd : fds) {
        ssize_t n = ::readlink(FdPath(pid, fd, "fd").c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) != target.size() || target.compare(0, n, link, n) != 0)
            continue;
        if (!TakesPartInSharing(pid, fd))
            return true;
    }
    return false;
}

// False when no other description of the file is open anywhere: a write lease is granted
// only then. It saves reading every process's descriptors on nearly every delete and move. An
// open that breaks the lease before we drop it would signal us; SIGURG is ignored by default.
bool MayBeOpenElsewhere(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EWOULDBLOCK; // someone holds a lease on it
    bool granted = ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (granted)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return !granted;
}

} // namespace

bool HeldOpenOutsideSharing(const std::string& prefix, const std::string& hostPath) {
    char resolved[PATH_MAX];
    if (!MayBeOpenElsewhere(hostPath.c_str()) || !::realpath(hostPath.c_str(), resolved))
        return false;
    std::vector<MachineProcess> processes;
    if (!ListMachineProcesses(prefix, processes))
        return false;
    const pid_t self = getpid();
    for (const auto& process : processes)
        if (process.pid != self && HoldsOpen(process.pid, resolved))
            return true;
    return false;
}

} // namespace host
