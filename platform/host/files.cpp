// The fault-injectable wrappers around the host's file calls.
#include "files.h"

#include "faults.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace host {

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
ssize_t Pwrite(int fd, const void* buf, size_t n, off_t offset) {
    return Faulted(HostCall::Pwrite) ? -1 : ::pwrite(fd, buf, n, offset);
}
off_t Lseek(int fd, off_t offset, int whence) {
    return Faulted(HostCall::Lseek) ? -1 : ::lseek(fd, offset, whence);
}
int Close(int fd) {
    if (Faulted(HostCall::Close)) {
        int err = errno;
        ::close(fd); // never leak the descriptor, even when reporting a failure
        errno = err;
        return -1;
    }
    return ::close(fd);
}
int Fsync(int fd) {
    return Faulted(HostCall::Fsync) ? -1 : ::fsync(fd);
}
int Ftruncate(int fd, off_t length) {
    return Faulted(HostCall::Ftruncate) ? -1 : ::ftruncate(fd, length);
}
int Fstat(int fd, struct stat* st) {
    return Faulted(HostCall::Fstat) ? -1 : ::fstat(fd, st);
}
int Fchmod(int fd, mode_t mode) {
    return Faulted(HostCall::Fchmod) ? -1 : ::fchmod(fd, mode);
}
int Futimens(int fd, const struct timespec times[2]) {
    return Faulted(HostCall::Futimens) ? -1 : ::futimens(fd, times);
}
int Dup2(int from, int to) {
    return Faulted(HostCall::Dup2) ? -1 : ::dup2(from, to);
}
int Fcntl(int fd, int command, int argument) {
    return Faulted(HostCall::Fcntl) ? -1 : ::fcntl(fd, command, argument);
}
int Fcntl(int fd, int command, struct flock* lock) {
    return Faulted(HostCall::Fcntl) ? -1 : ::fcntl(fd, command, lock);
}
void* Mmap(size_t length, int protection, int flags, int fd, off_t offset) {
    return Faulted(HostCall::Mmap) ? MAP_FAILED
                                   : ::mmap(nullptr, length, protection, flags, fd, offset);
}

int Stat(const char* path, struct stat* st) {
    return Faulted(HostCall::Stat) ? -1 : ::stat(path, st);
}
int Lstat(const char* path, struct stat* st) {
    return Faulted(HostCall::Lstat) ? -1 : ::lstat(path, st);
}
int Access(const char* path, int mode) {
    return Faulted(HostCall::Access) ? -1 : ::access(path, mode);
}
int Chmod(const char* path, mode_t mode) {
    return Faulted(HostCall::Chmod) ? -1 : ::chmod(path, mode);
}
int Unlink(const char* path) {
    return Faulted(HostCall::Unlink) ? -1 : ::unlink(path);
}
int Rename(const char* from, const char* to) {
    return Faulted(HostCall::Rename) ? -1 : ::rename(from, to);
}
ssize_t Getxattr(const char* path, const char* name, void* value, size_t size) {
    return Faulted(HostCall::Getxattr) ? -1 : ::getxattr(path, name, value, size);
}
int Setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
    return Faulted(HostCall::Setxattr) ? -1 : ::setxattr(path, name, value, size, flags);
}
int Removexattr(const char* path, const char* name) {
    return Faulted(HostCall::Removexattr) ? -1 : ::removexattr(path, name);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    int fd = Open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = Read(fd, buffer, sizeof buffer)) != 0) {
        if (n > 0)
            content.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    int err = errno;
    Close(fd); // nothing was written: a failed close changes nothing that was read
    if (n != 0)
        content.clear(); // no part of a file passes for the whole
    errno = err;
    return n == 0;
}

bool ReplaceFileContent(const std::string& path, const std::string& temporary,
                        const std::string& content, mode_t mode) {
    int fd = Open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    bool written = WriteFully(fd, content.data(), content.size());
    int err = errno;
    if (Close(fd) != 0 && written) { // a full disk may show only at the close
        written = false;
        err = errno;
    }
    if (written && Rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (written)
        err = errno;
    Unlink(temporary.c_str());
    errno = err;
    return false;
}

} // namespace host
