// Share-mode checks through OFD locks on reserved bytes of each file.
#include "sharing.h"

#include "fileobject.h"

#include "../host/files.h"
#include "../host/machine.h"
#include "../host/openfiles.h"

#include <cerrno>

namespace k32 {
namespace {

// Byte offsets of the lock bytes, one per access class bit (1, 2, 4).
long long HoldsByte(unsigned accessBit) {
    return kShareLockBase + 1 + (accessBit >> 1);
}
long long DeniesByte(unsigned accessBit) {
    return kShareLockBase + 8 + (accessBit >> 1);
}

const unsigned kAccessClasses[] = {kAccessRead, kAccessWrite, kAccessDelete};

flock LockRecord(short type, long long offset) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    return lock;
}

// True when a description other than fd's holds a lock on the byte.
bool SomeoneHolds(int fd, long long offset) {
    flock probe = LockRecord(F_WRLCK, offset);
    if (host::Fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

bool Conflicts(int fd, unsigned access, DWORD shareMode) {
    for (unsigned a : kAccessClasses) {
        if ((access & a) && SomeoneHolds(fd, DeniesByte(a)))
            return true; // an existing open does not share what we ask for
        if (!(shareMode & a) && SomeoneHolds(fd, HoldsByte(a)))
            return true; // we would not share what an existing open holds
    }
    return false;
}

void Record(int fd, unsigned access, DWORD shareMode) {
    for (unsigned a : kAccessClasses) {
        if (access & a) {
            flock lock = LockRecord(F_RDLCK, HoldsByte(a));
            host::Fcntl(fd, F_OFD_SETLK, &lock);
        }
        if (!(shareMode & a)) {
            flock lock = LockRecord(F_RDLCK, DeniesByte(a));
            host::Fcntl(fd, F_OFD_SETLK, &lock);
        }
    }
}

bool IsRegularFile(int fd) {
    struct stat st;
    return host::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

ShareGuard::ShareGuard() {
    fd_ = host::Open(host::MachinePath("sharing.lock").c_str(), O_RDWR | O_CREAT, 0666);
    if (fd_ < 0)
        return; // no guard (an injected open fault, say): checks still run, only not atomically
    flock lock = LockRecord(F_WRLCK, 0);
    while (host::Fcntl(fd_, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
}

ShareGuard::~ShareGuard() {
    if (fd_ >= 0)
        host::Close(fd_); // releases the guard lock with the description
}

DWORD ClaimShareAccess(int fd, unsigned access, DWORD shareMode) {
    if (access == 0 || !IsRegularFile(fd))
        return 0; // opens without data access take no part in sharing, as on Windows
    if (Conflicts(fd, access, shareMode))
        return ERROR_SHARING_VIOLATION;
    Record(fd, access, shareMode);
    return 0;
}

DWORD CheckDeleteAllowed(const std::string& hostPath) {
    int fd = host::Open(hostPath.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    DWORD result = 0;
    const bool regular = IsRegularFile(fd);
    if (regular && SomeoneHolds(fd, DeniesByte(kAccessDelete)))
        result = ERROR_SHARING_VIOLATION;
    host::Close(fd);
    // A jar a JVM opened itself has no share locks, yet Windows would not let it go either.
    if (regular && !result && host::HeldOpenOutsideSharing(host::Machine().prefix, hostPath))
        result = ERROR_SHARING_VIOLATION;
    return result;
}

} // namespace k32
