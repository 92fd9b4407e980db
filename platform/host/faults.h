// Host calls that tests can make fail on purpose.
//
// The platform reaches the host only through the wrappers of this table: files.h and
// directories.h (included below), machinelock.h (locks), processes.h and sockets.h (which brings
// the host's socket names).
// A test makes a wrapper fail with a chosen errno, to check the Win32 error code that the
// platform reports for it: in its own process with InjectFault, or in a child process through
// the environment variable W32_FAULTS ("write=ENOSPC,open=EACCES", by the host calls' names),
// read at the process's first host call. An injected fault stays until cleared. Without one, a
// wrapper is the host call itself: same result, same errno, and a signal interrupts it as it
// would the call (the callers keep their EINTR loops).
//
// Left outside on purpose: the readers of the machine's settings (a fault must not change the
// machine it is meant for); the observers that tests and tools read the machine with (journal
// and window snapshot readers, the test harness, the w32 tool's daemon start); the service
// manager daemon's start-up, log and ready report (W32_FAULTS given to the daemon is for the
// requests it serves, and it must come up to serve them); the process's look at itself in
// /proc; and calls whose failure no Windows function reports (munmap, poll, a child's reaping).
#pragma once

#include <string>

namespace host {

enum class HostCall {
    // clang-format off
    // files.h
    Open, Read, Write, Close, Unlink, Rename, Stat, Lstat, Fstat, Fsync, Ftruncate, Lseek,
    Pwrite, Chmod, Fchmod, Futimens, Access, Dup2, Fcntl, Mmap, Getxattr, Setxattr, Removexattr,
    // directories.h
    Mkdir, Rmdir, Opendir, Readdir, Chdir, Getcwd,
    // machinelock.h
    Flock,
    // processes.h
    Pipe2, Fork, Execve, PosixSpawn, PosixSpawnp,
    // sockets.h
    Socket, Bind, Connect, Listen, Accept4, Send, Recv, Shutdown, Setsockopt, Getsockopt,
    Getsockname, Ioctl,
    // clang-format on
    Count
};

void InjectFault(HostCall call, int err);
void ClearFaults();

// Parses "call=ERRNAME,..."; false when a name is unknown.
bool InjectFaultsFromText(const std::string& text);

// For the wrappers: true, with errno set to the injected value, when the call is to fail.
bool Faulted(HostCall call);

} // namespace host

#include "directories.h"
#include "files.h"
