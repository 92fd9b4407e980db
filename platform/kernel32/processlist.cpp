// The machine's process list in Windows terms: program names by family, priorities, identity.
#include "processlist.h"

#include "../host/errors.h"
#include "../host/machine.h"
#include "../host/paths.h"

#include <cerrno>
#include <strings.h>
#include <unistd.h>

namespace k32 {
namespace {

bool EndsWithExe(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

bool OnWindows95Family() {
    return host::Machine().platformId == VER_PLATFORM_WIN32_WINDOWS;
}

} // namespace

bool ListProcesses(std::vector<host::MachineProcess>& processes) {
    if (host::ListMachineProcesses(host::Machine().prefix, processes))
        return true;
    host::SetLastErrorFromErrno(errno);
    return false;
}

bool FindListedProcess(DWORD id, host::MachineProcess& process) {
    if (id > 0 && id <= 0x7FFFFFFFu &&
        host::FindMachineProcess(host::Machine().prefix, static_cast<pid_t>(id), process))
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

std::string ProgramPath(const host::MachineProcess& process) {
    std::string path =
        process.program.empty() ? process.command : host::ToWindowsPath(process.program);
    return EndsWithExe(path) ? path : path + ".exe";
}

std::string ProgramFileName(const host::MachineProcess& process) {
    std::string path = ProgramPath(process);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ToolhelpExeName(const host::MachineProcess& process) {
    return OnWindows95Family() ? ProgramPath(process) : ProgramFileName(process);
}

// Idle 4, below normal 6, normal 8, above normal 10, high 13 (realtime, 24, has no nice value).
LONG PriorityClassBase(int nice) {
    if (nice >= 15)
        return 4;
    if (nice > 0)
        return 6;
    if (nice == 0)
        return 8;
    return nice > -10 ? 10 : 13;
}

bool MayOpen(const host::MachineProcess& process) {
    uid_t caller = geteuid(), owner = 0;
    return caller == 0 || (host::EffectiveUserOf(process.pid, owner) && owner == caller);
}

} // namespace k32
