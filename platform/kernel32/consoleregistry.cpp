// The console registry of the machine: a lock-held file per attached process, swept of the dead.
#include "consoleregistry.h"

#include "../host/faults.h"
#include "../host/machine.h"
#include "../host/machinelock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace k32 {
namespace {

const char* const kRegistryFolder = "consoles";

// A file's name as a pid; 0 for anything else (the folder's "." and "..").
pid_t PidOfName(const char* name) {
    char* end = nullptr;
    long pid = std::strtol(name, &end, 10);
    return end != name && *end == '\0' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The member an entry stands for, or false when nobody holds it: its process has ended.
bool ReadLiveEntry(const std::string& path, pid_t pid, ConsoleMember& member) {
    int fd = host::Open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = host::FirstByteLock(F_WRLCK);
    bool held = host::Fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    char text[24] = {};
    ssize_t n = held ? host::Read(fd, text, sizeof text - 1) : 0;
    host::Close(fd);
    if (!held)
        return false;
    member.pid = pid;
    member.group = n > 0 ? static_cast<pid_t>(std::atol(text)) : pid;
    return true;
}

// The live members of one console's folder; removes the entries of ended processes, and
// the folder once it is empty. Machine lock held.
std::vector<ConsoleMember> SweepConsole(const std::string& folder) {
    std::vector<ConsoleMember> members;
    std::vector<std::string> names;
    if (!host::ListDirectory(folder, names))
        return members;
    for (const auto& name : names) {
        pid_t pid = PidOfName(name.c_str());
        if (pid == 0)
            continue;
        std::string path = folder + "/" + name;
        ConsoleMember member{};
        if (ReadLiveEntry(path, pid, member))
            members.push_back(member);
        else
            host::Unlink(path.c_str());
    }
    if (members.empty())
        host::Rmdir(folder.c_str());
    return members;
}

// Every console of the machine, so that consoles whose last members were killed go too.
void SweepAllConsoles(const std::string& registry) {
    std::vector<std::string> names;
    if (!host::ListDirectory(registry, names))
        return;
    for (const auto& name : names)
        if (name[0] != '.')
            SweepConsole(registry + "/" + name);
}

// Opens and locks the entry, and writes the group into it; -1 with errno set on failure.
int MakeEntryFile(const std::string& path, pid_t group) {
    int fd = host::Open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct flock lock = host::FirstByteLock(F_WRLCK);
    std::string text = std::to_string(group) + "\n";
    if (host::Fcntl(fd, F_OFD_SETLK, &lock) != 0 ||
        !host::WriteFully(fd, text.data(), text.size())) {
        int err = errno;
        host::Close(fd);
        host::Unlink(path.c_str());
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<ConsoleEntry> ConsoleEntry::Join(const std::string& console, pid_t group) {
    host::MachineLock lock("consoles");
    std::string registry = host::MachinePath(kRegistryFolder);
    SweepAllConsoles(registry);
    std::string folder = registry + "/" + console;
    if (!host::MakeDirectories(folder))
        return nullptr;
    std::string path = folder + "/" + std::to_string(getpid());
    int fd = MakeEntryFile(path, group);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<ConsoleEntry>(new ConsoleEntry(host::Machine().prefix, path, fd));
}

ConsoleEntry::~ConsoleEntry() {
    if (fd_ < 0)
        return;
    // Removed while still locked, so that no sweep can take it for a dead process's entry
    // and nobody else can have made one at this path; no machine lock is needed.
    host::Unlink(path_.c_str());
    host::Close(fd_);
}

void ConsoleEntry::LetGo() {
    if (fd_ >= 0)
        host::Close(fd_); // the parent's copy keeps the lock
    fd_ = -1;
}

std::vector<ConsoleMember> LiveConsoleMembers(const std::string& console) {
    host::MachineLock lock("consoles");
    return SweepConsole(host::MachinePath(kRegistryFolder) + "/" + console);
}

} // namespace k32
