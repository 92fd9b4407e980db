// The host's process calls, through the fault table (faults.h).
//
// Execve may run in a child between fork and exec: like every wrapper it only reads the
// table (the fork has loaded it already) and sets errno, which is safe there.
#pragma once

#include <spawn.h>
#include <sys/types.h>

namespace host {

// pipe2(); O_CLOEXEC is for the caller to give.
int Pipe2(int fds[2], int flags);
pid_t Fork();
int Execve(const char* path, char* const argv[], char* const envp[]);
// posix_spawn and posix_spawnp return the error number instead of setting errno; so do these.
int PosixSpawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
int PosixSpawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);

} // namespace host
