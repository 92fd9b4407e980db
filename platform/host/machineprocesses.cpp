// The machine's process list: the roll of entered processes, the environment mark, and /proc.
#include "machineprocesses.h"

#include "faults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

constexpr mode_t kRollMode = 01777; // everyone enters, nobody removes another user's entry

std::string RollDirectory(const std::string& prefix) {
    return prefix + "/processes";
}

std::string ProcPath(pid_t pid, const char* what) {
    return "/proc/" + std::to_string(pid) + "/" + what;
}

bool IsNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

long long Number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The fields of /proc/<pid>/stat the list shows (proc(5) numbers them from 1: the state is 3,
// the parent 4, nice 19, threads 20, the start time 22). False for a process that is a zombie:
// it has ended, and Windows lists no process that has.
bool ParseStat(const std::string& text, MachineProcess& p) {
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    p.command = text.substr(open + 1, close - open - 1);
    std::vector<const char*> f; // f[0] is field 3
    for (size_t at = close + 1; at < text.size() && f.size() < 20; ++at)
        if (text[at - 1] == ' ' && text[at] != ' ')
            f.push_back(text.c_str() + at);
    if (f.size() < 20 || *f[0] == 'Z' || *f[0] == 'X')
        return false;
    p.parent = static_cast<pid_t>(std::strtol(f[1], nullptr, 10));
    p.nice = static_cast<int>(std::strtol(f[16], nullptr, 10));
    p.threads = static_cast<unsigned>(std::strtoul(f[17], nullptr, 10));
    p.started = std::strtoull(f[19], nullptr, 10);
    return true;
}

// readlink has no wrapper: a program that cannot be read leaves the name to the other sources.
std::string ProgramOf(pid_t pid) {
    char buffer[4096];
    ssize_t n = ::readlink(ProcPath(pid, "exe").c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return "";
    std::string program(buffer, static_cast<size_t>(n));
    const std::string deleted = " (deleted)"; // a program file replaced while it runs
    if (program.size() > deleted.size() &&
        program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
        program.resize(program.size() - deleted.size());
    return program;
}

bool ReadStat(pid_t pid, MachineProcess& p) {
    std::string stat;
    p.pid = pid;
    return ReadWholeFile(ProcPath(pid, "stat"), stat) && ParseStat(stat, p);
}

// W32_PREFIX as the machine reads it: without the slashes at its end.
bool CarriesPrefix(pid_t pid, const std::string& prefix) {
    std::string environment;
    if (!ReadWholeFile(ProcPath(pid, "environ"), environment))
        return false;
    const std::string name = "W32_PREFIX=";
    for (size_t at = 0; at < environment.size();) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos)
            end = environment.size();
        if (environment.compare(at, name.size(), name) == 0) {
            size_t last = end;
            while (last > at + name.size() + 1 && environment[last - 1] == '/')
                --last;
            return environment.compare(at + name.size(), last - at - name.size(), prefix) == 0;
        }
        at = end + 1;
    }
    return false;
}

// Past the fault table, as the settings are read.
std::string ReadPastFaults(const std::string& path) {
    char buffer[4096];
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// An entry is a symbolic link whose target is its text; one that is a file (written where no
// link could hold the text) is read as a file, through the fault table or past it.
bool ReadEntryText(const std::string& path, std::string& text, bool throughFaults) {
    char target[4096];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n >= 0 && static_cast<size_t>(n) < sizeof target) {
        text.assign(target, static_cast<size_t>(n));
        return true;
    }
    if (n >= 0 || errno != EINVAL)
        return false;
    if (throughFaults)
        return ReadWholeFile(path, text);
    text = ReadPastFaults(path);
    return true;
}

struct RollEntry {
    unsigned long long started = 0;
    std::string program;
};

bool ReadRollEntry(const std::string& path, RollEntry& entry) {
    std::string text;
    if (!ReadEntryText(path, text, true))
        return false;
    std::istringstream in(text);
    std::string started;
    if (!std::getline(in, started) || !IsNumber(started))
        return false;
    entry.started = static_cast<unsigned long long>(Number(started));
    std::getline(in, entry.program);
    return true;
}

std::map<pid_t, RollEntry> ReadRoll(const std::string& prefix) {
    std::map<pid_t, RollEntry> roll;
    std::vector<std::string> names;
    ListDirectory(RollDirectory(prefix), names); // a machine that nobody entered has none
    for (const auto& name : names) {
        RollEntry entry;
        if (IsNumber(name) && ReadRollEntry(RollDirectory(prefix) + "/" + name, entry))
            roll[static_cast<pid_t>(Number(name))] = entry;
    }
    return roll;
}

bool StartedAs(pid_t pid, unsigned long long started) {
    MachineProcess p;
    return ReadStat(pid, p) && p.started == started;
}

// Removes the entries of processes that have gone. An entry is read once more just before,
// so that one that a new process with the same pid has just written stays.
void PruneRoll(const std::string& prefix, const std::map<pid_t, RollEntry>& unmatched) {
    for (const auto& [pid, entry] : unmatched) {
        if (StartedAs(pid, entry.started))
            continue; // started after the listing of /proc
        std::string path = RollDirectory(prefix) + "/" + std::to_string(pid);
        RollEntry now;
        if (ReadRollEntry(path, now) && now.started == entry.started)
            Unlink(path.c_str()); // another user's entry stays for its owner or root
    }
}

bool Member(const MachineProcess& p, const std::map<pid_t, RollEntry>& roll,
            const std::string& prefix) {
    if (p.pid == getpid())
        return true;
    auto entry = roll.find(p.pid);
    if (entry != roll.end() && entry->second.started == p.started)
        return true;
    return CarriesPrefix(p.pid, prefix);
}

// A program that cannot be read (another user's) is the one its entry names.
void FillProgramFromRoll(MachineProcess& p, const std::map<pid_t, RollEntry>& roll) {
    auto entry = roll.find(p.pid);
    if (p.program.empty() && entry != roll.end() && entry->second.started == p.started)
        p.program = entry->second.program;
}

// The entry's text names this very process: CreateProcessA entered it already.
bool EnteredAlready(const std::string& entry, const std::string& text) {
    std::string now;
    return ReadEntryText(entry, now, false) && now == text;
}

// Gives the whole text a name at once: a symbolic link holds it as its target, made in one call
// that the file system journals as one change, and readable by every user whatever the umask.
// Answers 0, or the errno: EEXIST when an entry with the pid is there already, ENOENT when there
// is no roll yet, another when no link can hold the text.
int LinkWhole(const std::string& entry, const std::string& text) {
    return ::symlink(text.c_str(), entry.c_str()) == 0 ? 0 : errno;
}

// A file with the text, where no link can hold it. The umask may have taken the bits that the
// other users need; a change of mode is journalled, so it is made only when one is needed.
bool WriteNewFile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || (st.st_mode & 0777) != 0644)
        ::fchmod(fd, 0644);
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Makes the whole text under a temporary name and renames it over the entry, replacing an
// earlier one.
void RenameWhole(const std::string& entry, const std::string& text) {
    const std::string temporary = entry + ".new";
    ::unlink(temporary.c_str());
    if (LinkWhole(temporary, text) != 0 && !WriteNewFile(temporary, text)) {
        ::unlink(temporary.c_str());
        return; // not on the roll: still on the machine for its own user and root
    }
    if (::rename(temporary.c_str(), entry.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace

void EnterMachineRoll(const std::string& prefix, pid_t pid) {
    MachineProcess entered;
    if (!ParseStat(ReadPastFaults(ProcPath(pid, "stat")), entered))
        return;
    const std::string roll = RollDirectory(prefix);
    const std::string entry = roll + "/" + std::to_string(pid);
    const std::string text = std::to_string(entered.started) + "\n" + ProgramOf(pid) + "\n";
    int error = LinkWhole(entry, text);
    if (error == ENOENT && ::mkdir(roll.c_str(), kRollMode) == 0) {
        ::chmod(roll.c_str(), kRollMode); // the umask took bits that the other users need
        error = LinkWhole(entry, text);
    }
    if (error == EEXIST && EnteredAlready(entry, text))
        return;
    if (error != 0)
        RenameWhole(entry, text);
}

bool ListMachineProcesses(const std::string& prefix, std::vector<MachineProcess>& processes) {
    processes.clear();
    std::vector<std::string> names;
    if (!ListDirectory("/proc", names))
        return false;
    std::map<pid_t, RollEntry> roll = ReadRoll(prefix);
    std::map<pid_t, RollEntry> unmatched = roll;
    const pid_t self = getpid();
    for (const auto& name : names) {
        if (!IsNumber(name))
            continue;
        const pid_t pid = static_cast<pid_t>(Number(name));
        auto entry = roll.find(pid);
        const bool inRoll = entry != roll.end();
        if (pid != self && !inRoll && !CarriesPrefix(pid, prefix))
            continue; // the test that rules out most host processes comes first
        MachineProcess p;
        if (!ReadStat(pid, p))
            continue; // one that has just ended
        const bool entered = inRoll && entry->second.started == p.started;
        if (entered)
            unmatched.erase(pid);
        else if (pid != self && inRoll && !CarriesPrefix(pid, prefix))
            continue; // the entry was an earlier process's
        p.program = ProgramOf(p.pid);
        FillProgramFromRoll(p, roll);
        processes.push_back(std::move(p));
    }
    PruneRoll(prefix, unmatched);
    std::sort(processes.begin(), processes.end(),
              [](const MachineProcess& a, const MachineProcess& b) {
                  return a.started != b.started ? a.started < b.started : a.pid < b.pid;
              });
    return true;
}

bool FindMachineProcess(const std::string& prefix, pid_t pid, MachineProcess& process) {
    if (pid <= 0 || !ReadStat(pid, process))
        return false;
    std::map<pid_t, RollEntry> roll;
    RollEntry entry;
    if (ReadRollEntry(RollDirectory(prefix) + "/" + std::to_string(pid), entry))
        roll[pid] = entry;
    if (!Member(process, roll, prefix))
        return false;
    process.program = ProgramOf(pid);
    FillProgramFromRoll(process, roll);
    return true;
}

// The second number of the "Uid:" line (real, effective, saved, file system).
bool EffectiveUserOf(pid_t pid, uid_t& user) {
    std::string status;
    if (!ReadWholeFile(ProcPath(pid, "status"), status))
        return false;
    size_t at = status.find("\nUid:");
    if (at == std::string::npos)
        return false;
    std::istringstream in(status.substr(at + 5));
    long long real = -1, effective = -1;
    in >> real >> effective;
    user = static_cast<uid_t>(effective);
    return effective >= 0;
}

} // namespace host
