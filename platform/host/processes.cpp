// The fault-injectable wrappers around the host's process calls.
#include "processes.h"

#include "faults.h"

#include <cerrno>
#include <unistd.h>

namespace host {

int Pipe2(int fds[2], int flags) {
    return Faulted(HostCall::Pipe2) ? -1 : ::pipe2(fds, flags);
}
pid_t Fork() {
    return Faulted(HostCall::Fork) ? -1 : ::fork();
}
int Execve(const char* path, char* const argv[], char* const envp[]) {
    return Faulted(HostCall::Execve) ? -1 : ::execve(path, argv, envp);
}
int PosixSpawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    return Faulted(HostCall::PosixSpawn)
               ? errno
               : ::posix_spawn(pid, path, actions, attributes, argv, envp);
}
int PosixSpawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    return Faulted(HostCall::PosixSpawnp)
               ? errno
               : ::posix_spawnp(pid, file, actions, attributes, argv, envp);
}

} // namespace host
