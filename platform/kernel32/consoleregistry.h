// The machine's console registry: which live processes are attached to which console.
//
// A process that shares its console with others has a file
// <prefix>/consoles/<console>/<pid>, which holds its process group, and keeps
// an open-description write lock (F_OFD_SETLK) on its first byte while it stays
// attached. A file that nobody holds a lock on belongs to a process that has
// ended, however it ended (kill -9 too, since the lock goes with the last
// descriptor): whoever next reads the console, or joins any console, removes
// it, and a console's folder goes with its last file. The descriptor is
// close-on-exec, and a child made by fork() lets go of its copy, so that no
// other program keeps a dead process's entry alive. Reads and changes run one
// at a time on the machine, under the machine lock "consoles".
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace k32 {

struct ConsoleMember {
    pid_t pid;
    pid_t group;
};

// This process's entry in the registry of the machine that was current when it was made.
class ConsoleEntry {
  public:
    // Adds the calling process to the console; null (errno set) when the host refuses.
    static std::unique_ptr<ConsoleEntry> Join(const std::string& console, pid_t group);
    // Removes the entry.
    ~ConsoleEntry();
    ConsoleEntry(const ConsoleEntry&) = delete;
    ConsoleEntry& operator=(const ConsoleEntry&) = delete;

    const std::string& Prefix() const { return prefix_; }
    // In a child made by fork(): closes this copy of the descriptor and leaves the file
    // to the parent. Async-signal-safe.
    void LetGo();

  private:
    ConsoleEntry(std::string prefix, std::string path, int fd)
        : prefix_(std::move(prefix)), path_(std::move(path)), fd_(fd) {}
    std::string prefix_, path_;
    int fd_;
};

// The live members of a console on the current machine, once the entries of ended
// processes are gone. Empty when the registry cannot be read.
std::vector<ConsoleMember> LiveConsoleMembers(const std::string& console);

} // namespace k32
