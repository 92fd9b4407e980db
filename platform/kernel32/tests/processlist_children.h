// Test helpers of the process list: programs of the machine, host processes outside it, walks.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include "process_children.h"
#include "testmachine.h"

#include <filesystem>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace listtest {

// A program of the machine: a copy of the host's sleep at C:\Program Files\Tools\<name>, run
// by CreateProcessA until the object goes, as "C:\Program Files\Tools\<name>.exe" (or as
// <name> itself when it ends in ".exe").
class Probe {
  public:
    Probe(const w32test::TestMachine& machine, const std::string& name) {
        namespace fs = std::filesystem;
        const std::string host = machine.HostPath("Program Files\\Tools\\" + name);
        fs::create_directories(fs::path(host).parent_path());
        if (!fs::exists(host))
            fs::copy_file("/bin/sleep", host);
        fs::permissions(host, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        const bool exe = name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
        std::string line = "\"C:\\Program Files\\Tools\\" + name + (exe ? "" : ".exe") + "\" 600";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &info_) != FALSE;
    }
    ~Probe() { End(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool Started() const { return started_; }
    DWORD Id() const { return info_.dwProcessId; }
    HANDLE Handle() const { return info_.hProcess; }
    void End() {
        if (!started_)
            return;
        TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, proctest::kPatienceMs);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
        started_ = false;
    }

  private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// A host process started past the platform with the environment given ("A=1"...): a host
// sleep, killed and reaped when the object goes.
class HostSleeper {
  public:
    explicit HostSleeper(std::vector<std::string> environment) {
        std::vector<char*> env;
        for (auto& entry : environment)
            env.push_back(&entry[0]);
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
        if (posix_spawn(&pid_, "/bin/sleep", nullptr, nullptr, argv, env.data()) != 0)
            pid_ = -1;
    }
    ~HostSleeper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HostSleeper(const HostSleeper&) = delete;
    HostSleeper& operator=(const HostSleeper&) = delete;
    DWORD Id() const { return static_cast<DWORD>(pid_); }

  private:
    pid_t pid_ = -1;
};

// In a child: reads the machine's settings, as a program of the platform does before anything
// else, and so enters the machine's roll.
inline void ReadTheMachine() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
}

// The roll entry of a process (host/machineprocesses.h).
inline std::string RollEntry(const w32test::TestMachine& machine, long pid) {
    return machine.Prefix() + "/processes/" + std::to_string(pid);
}

inline bool InRoll(const w32test::TestMachine& machine, long pid) {
    struct stat st {};
    return lstat(RollEntry(machine, pid).c_str(), &st) == 0;
}

// Every entry of a Tool Help snapshot of the processes, in the order of the walk.
inline std::vector<PROCESSENTRY32> Walk() {
    std::vector<PROCESSENTRY32> entries;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return entries;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        entries.push_back(entry);
    CloseHandle(snapshot);
    return entries;
}

// The entry of that process, or null.
inline const PROCESSENTRY32* EntryOf(const std::vector<PROCESSENTRY32>& entries, DWORD id) {
    for (const auto& entry : entries)
        if (entry.th32ProcessID == id)
            return &entry;
    return nullptr;
}

// The position of that process in the walk, or -1.
inline int PlaceOf(const std::vector<PROCESSENTRY32>& entries, DWORD id) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].th32ProcessID == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace listtest
