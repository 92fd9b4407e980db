// The host's file calls, through the fault table (faults.h): by path, by descriptor, and the
// attributes, locks and mappings of an open file.
//
// Each returns what the host call returns, with its errno; an injected fault makes it fail
// with the chosen errno before the host is asked.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace host {

// Adds O_CLOEXEC: no descriptor of the platform leaks into a child unless handed on.
int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buf, size_t n);
ssize_t Write(int fd, const void* buf, size_t n);
// Write() until all n bytes are written, carrying on through signals; false on an error
// (errno tells which; ENOSPC when the file takes no more).
bool WriteFully(int fd, const void* buf, size_t n);
ssize_t Pwrite(int fd, const void* buf, size_t n, off_t offset);
off_t Lseek(int fd, off_t offset, int whence);
// Closes the descriptor even when a fault is reported for it.
int Close(int fd);
int Fsync(int fd);
int Ftruncate(int fd, off_t length);
int Fstat(int fd, struct stat* st);
int Fchmod(int fd, mode_t mode);
int Futimens(int fd, const struct timespec times[2]);
int Dup2(int from, int to);
// fcntl with an int argument (flags, descriptor numbers) or a record lock.
int Fcntl(int fd, int command, int argument = 0);
int Fcntl(int fd, int command, struct flock* lock);
// A record lock of a file's first byte, of type F_RDLCK, F_WRLCK or F_UNLCK: the holder marks
// that the objects kept as lock files use (named events, console members).
inline struct flock FirstByteLock(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}
// MAP_FAILED on a failure, as mmap.
void* Mmap(size_t length, int protection, int flags, int fd, off_t offset);

int Stat(const char* path, struct stat* st);
int Lstat(const char* path, struct stat* st);
int Access(const char* path, int mode);
int Chmod(const char* path, mode_t mode);
int Unlink(const char* path);
int Rename(const char* from, const char* to);
ssize_t Getxattr(const char* path, const char* name, void* value, size_t size);
int Setxattr(const char* path, const char* name, const void* value, size_t size, int flags);
int Removexattr(const char* path, const char* name);

// The whole content of a file; false with errno, and nothing in `content`, when it cannot be
// opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Writes the content to `temporary` (created with the mode, less the umask) and renames it
// over `path`, so that a reader sees the old content or the new, never a part. False with
// errno on a failure, after which the temporary file is gone and `path` is as it was.
bool ReplaceFileContent(const std::string& path, const std::string& temporary,
                        const std::string& content, mode_t mode);

} // namespace host
