// CreateProcessA: the child started with posix_spawn, its handles, directory and signal state.
#include "process.h"

#include "commandline.h"
#include "console.h"
#include "processlaunch.h"

#include "../host/errors.h"
#include "../host/faults.h"
#include "../host/machine.h"
#include "../host/machineprocesses.h"
#include "../host/paths.h"
#include "../host/processes.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k32 {
namespace {

// posix_spawn's two option records, released on every path.
struct SpawnOptions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    std::vector<int> parentCopies; // our copies of the standard handles, closed after the start
    SpawnOptions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnOptions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        for (int fd : parentCopies)
            host::Close(fd);
    }
};

// A standard handle of the child. A handle that stands for no host descriptor gives /dev/null,
// so that the child's first open file never takes a standard descriptor's place.
void SetStandardHandle(SpawnOptions& o, HANDLE handle, int target) {
    auto object = handle ? LookupHandle(handle) : nullptr;
    int fd = object ? object->HostDescriptor() : -1;
    int copy = fd >= 0 ? host::Fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (copy < 0) {
        posix_spawn_file_actions_addopen(&o.actions, target, "/dev/null",
                                         target == 0 ? O_RDONLY : O_WRONLY, 0);
        return;
    }
    o.parentCopies.push_back(copy); // a copy, since one source may serve two targets
    posix_spawn_file_actions_adddup2(&o.actions, copy, target);
}

std::set<int> InheritableDescriptors() {
    std::set<int> fds;
    ForEachInheritable([&](KernelObject& object) {
        int fd = object.HostDescriptor();
        if (fd > 2) // 0 to 2 always pass on
            fds.insert(fd);
    });
    return fds;
}

// Windows passes a child only its inheritable handles; a host child would also get every
// descriptor we hold that lacks close-on-exec. dup2 onto itself clears close-on-exec.
void PassDescriptors(SpawnOptions& o, bool inherit) {
    std::set<int> keep = inherit ? InheritableDescriptors() : std::set<int>();
    for (int fd : keep)
        posix_spawn_file_actions_adddup2(&o.actions, fd, fd);
    if (keep.empty()) {
        posix_spawn_file_actions_addclosefrom_np(&o.actions, 3);
        return;
    }
    posix_spawn_file_actions_addclosefrom_np(&o.actions, *keep.rbegin() + 1);
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            int fd = std::atoi(e->d_name);
            if (fd > 2 && fd != own && !keep.count(fd) && fd < *keep.rbegin())
                posix_spawn_file_actions_addclose(&o.actions, fd);
        }
        closedir(d);
    }
}

// Every signal at its default disposition and none blocked, whatever this process ignores
// or blocks: a child is a program of its own (a JVM in it must be able to take SIGINT). A
// child whose Ctrl+C is disabled ignores SIGINT itself as it starts (console.h).
void ResetSignals(SpawnOptions& o, DWORD creationFlags) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&o.attributes, &all);
    posix_spawnattr_setsigmask(&o.attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (creationFlags & CREATE_NEW_PROCESS_GROUP) {
        posix_spawnattr_setpgroup(&o.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&o.attributes, flags);
}

// A failed start reads as Windows reports a program it cannot run; the rest as any host error.
DWORD ErrorFromSpawn(int err) {
    switch (err) {
    case ENOEXEC:
    case ELIBBAD:
        return ERROR_BAD_EXE_FORMAT;
    case E2BIG:
        return ERROR_BAD_LENGTH;
    case EAGAIN:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return host::Win32ErrorFromErrno(err);
    }
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts)
        p.push_back(&t[0]);
    p.push_back(nullptr);
    return p;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool IsInheritRequested(const SECURITY_ATTRIBUTES* attributes) {
    return attributes && attributes->bInheritHandle;
}

} // namespace
} // namespace k32

extern "C" BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                      LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                      LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                      BOOL bInheritHandles, DWORD dwCreationFlags,
                                      LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                      LPSTARTUPINFOA lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation) {
    using namespace k32;
    if ((!lpApplicationName && !lpCommandLine) || !lpProcessInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string commandLine = lpCommandLine ? lpCommandLine : lpApplicationName;
    ProgramLookup program = lpApplicationName ? FindProgram(lpApplicationName, true)
                                              : FindProgram(ProgramToken(commandLine), false);
    // A command line's program is searched for, and a missing folder is one more place
    // where it is not; an application name is opened as it stands.
    if (!lpApplicationName && program.error == ERROR_PATH_NOT_FOUND)
        program.error = ERROR_FILE_NOT_FOUND;
    if (program.error != ERROR_SUCCESS)
        return Fail(program.error);

    SpawnOptions options;
    if (lpCurrentDirectory) {
        std::string dir = host::ToHostPath(lpCurrentDirectory);
        struct stat st;
        if (host::Stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Fail(ERROR_DIRECTORY);
        posix_spawn_file_actions_addchdir_np(&options.actions, dir.c_str());
    }
    if (lpStartupInfo && (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        SetStandardHandle(options, lpStartupInfo->hStdInput, 0);
        SetStandardHandle(options, lpStartupInfo->hStdOutput, 1);
        SetStandardHandle(options, lpStartupInfo->hStdError, 2);
    }
    PassDescriptors(options, bInheritHandles != FALSE);
    ResetSignals(options, dwCreationFlags);
    std::string console;
    if (DWORD error = ConsoleForChild(dwCreationFlags, console))
        return Fail(error);

    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty())
        argv.push_back(program.hostPath);
    std::vector<std::string> env =
        ChildEnvironment(static_cast<const char*>(lpEnvironment), commandLine, lpStartupInfo);
    env.push_back(console);
    ReapAbandonedChildren();
    pid_t pid;
    int err = host::PosixSpawn(&pid, program.hostPath.c_str(), &options.actions,
                               &options.attributes, Pointers(argv).data(), Pointers(env).data());
    if (err != 0)
        return Fail(ErrorFromSpawn(err));

    auto record = AdoptChild(pid);
    if (ChildOnThisMachine(env))
        host::EnterMachineRoll(host::Machine().prefix, pid); // seen by every user, as on Windows
    lpProcessInformation->hProcess =
        InsertHandle(std::make_shared<ProcessObject>(record, PROCESS_ALL_ACCESS),
                     IsInheritRequested(lpProcessAttributes));
    // The primary thread ends with the process here; its id is the pid, as for a host main thread.
    lpProcessInformation->hThread =
        InsertHandle(std::make_shared<ProcessObject>(record, PROCESS_ALL_ACCESS),
                     IsInheritRequested(lpThreadAttributes));
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}
