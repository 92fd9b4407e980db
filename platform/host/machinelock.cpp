// Locks shared by the processes of one machine: flock, and the machine's named locks.
#include "machinelock.h"

#include "faults.h"
#include "machine.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

int Flock(int fd, int operation) {
    return Faulted(HostCall::Flock) ? -1 : ::flock(fd, operation);
}

int FlockRetrying(int fd, int operation) {
    int r;
    do
        r = Flock(fd, operation);
    while (r != 0 && errno == EINTR);
    return r;
}

MachineLock::MachineLock(const std::string& name) {
    std::string directory = MachinePath("locks");
    if (!MakeDirectories(directory))
        return;
    fd_ = Open((directory + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0 && FlockRetrying(fd_, LOCK_EX) != 0) {
        Close(fd_);
        fd_ = -1;
    }
}

MachineLock::~MachineLock() {
    if (fd_ >= 0)
        Close(fd_); // releases the lock
}

} // namespace host
