// Host calls that tests can make fail on purpose.
//
// The file functions of the platform reach the host's file system only through
// these wrappers. A test makes a wrapper fail with a chosen errno, to check the
// Win32 error code that the platform reports for it: in its own process with
// InjectFault, or in a child process through the environment variable
// W32_FAULTS ("write=ENOSPC,open=EACCES"). An injected fault stays until cleared.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace host {

enum class HostCall { Open, Read, Write, Close, Unlink, Rename, Mkdir, Rmdir, Stat, Fsync, Count };

void InjectFault(HostCall call, int err);
void ClearFaults();

// Parses "call=ERRNAME,..."; false when a name is unknown.
bool InjectFaultsFromText(const std::string& text);

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buf, size_t n);
ssize_t Write(int fd, const void* buf, size_t n);
// Write() until all n bytes are written, carrying on through signals; false on an error
// (errno tells which; ENOSPC when the file takes no more).
bool WriteFully(int fd, const void* buf, size_t n);
int Close(int fd);
int Unlink(const char* path);
int Rename(const char* from, const char* to);
int Mkdir(const char* path, mode_t mode);
int Rmdir(const char* path);
int Stat(const char* path, struct stat* st);
int Fsync(int fd);

} // namespace host
