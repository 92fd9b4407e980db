// The host processes that make up the emulated machine's process list.
//
// A host process belongs to the machine at a prefix when one of these holds:
// - it is the calling process itself;
// - it is entered in the machine's roll, <prefix>/processes: a process enters itself when it
//   first reads that machine's settings (Machine()), and CreateProcessA enters the child it
//   starts on the machine, so every program of the platform and every host program that one
//   starts (a JVM, a shell) is on the machine, whatever user it runs as;
// - it was started with W32_PREFIX=<prefix> in its environment: a host program started past
//   CreateProcessA by a program of the machine inherits it and never reads the settings.
// A process without W32_PREFIX is not taken for one of the default machine's, which would make
// every host process one.
//
// Windows shows every process to every user, and so does the roll: it is world-writable with
// the sticky bit, as /tmp is, and each entry is world-readable. The environment of a process
// can be read only by its own user and by root, so a program of another user that never read
// the settings stays out of sight of a user that is not root.
//
// An entry is the symbolic link <pid> whose target is the process's start time (in clock ticks
// since boot, from /proc/<pid>/stat) and its program's host path, one a line (a file with the
// same text where a link cannot hold it). The start time tells the process from a later one that
// got the same pid; an entry whose process has gone is removed by the next reader that may
// remove it. Entries are made whole: a link is made in one call, and one that replaces an
// earlier entry is made under a temporary name and renamed.
//
// The reading goes through the fault table, so that a test can make the walk fail; the entering
// does not, as it is part of reading the settings.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

struct MachineProcess {
    pid_t pid = 0;
    pid_t parent = 0;
    unsigned threads = 0;
    int nice = 0;
    unsigned long long started = 0; // clock ticks since boot
    std::string program;            // host path of its executable (empty when it cannot be read)
    std::string command;            // the host's short command name, for a program unknown
};

// Enters a running process (the caller, or a child it has just started) in the roll of the
// machine at prefix.
void EnterMachineRoll(const std::string& prefix, pid_t pid);

// The running processes of the machine at prefix, in the order they started (by pid within
// one clock tick). False with errno when the host's process list cannot be read.
bool ListMachineProcesses(const std::string& prefix, std::vector<MachineProcess>& processes);

// The process with that pid, when it runs and belongs to the machine at prefix.
bool FindMachineProcess(const std::string& prefix, pid_t pid, MachineProcess& process);

// The effective user a process runs as; false when it has gone.
bool EffectiveUserOf(pid_t pid, uid_t& user);

} // namespace host
