// Tool Help: the walk holds the machine's processes and no other, named as each family names them.
#include <windows.h>
#include <tlhelp32.h>

#include "host/faults.h"
#include "processlist_children.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using listtest::EntryOf;
using listtest::PlaceOf;
using listtest::Walk;

std::string OwnExeName() {
    std::string self = proctest::SelfPath();
    return self.substr(self.find_last_of('/') + 1) + ".exe";
}

// Start time of a host process in clock ticks, field 22 of /proc/<pid>/stat.
std::string StartTicks(DWORD pid) {
    std::string stat = w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

} // namespace

// Enters the machine, stays until the file args[0] exists.
W32_CHILD_ROLE(EnterAndStay) {
    listtest::ReadTheMachine();
    return proctest::AwaitFile(args.at(0)) ? 0 : 99;
}

W32_CHILD_ROLE(EnterAndLeave) {
    listtest::ReadTheMachine();
    return 0;
}

TEST(ToolHelp, WalkHoldsTheMachinesProcessesInTheOrderTheyStartedAndNoOthers) {
    w32test::TestMachine machine;
    listtest::Probe first(machine, "first");
    listtest::Probe second(machine, "second");
    ASSERT_TRUE(first.Started() && second.Started()) << GetLastError();
    listtest::HostSleeper otherMachine({"W32_PREFIX=" + machine.Prefix() + "-other"});
    listtest::HostSleeper noMachine({"PATH=/bin"});
    listtest::HostSleeper sameMachine({"LANG=C", "W32_PREFIX=" + machine.Prefix()});

    auto entries = Walk();
    const PROCESSENTRY32* self = EntryOf(entries, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_STREQ(self->szExeFile, OwnExeName().c_str());
    const PROCESSENTRY32* probe = EntryOf(entries, first.Id());
    ASSERT_NE(probe, nullptr);
    EXPECT_STREQ(probe->szExeFile, "first.exe");
    EXPECT_EQ(probe->th32ParentProcessID, GetCurrentProcessId());
    EXPECT_EQ(probe->cntThreads, 1u);
    EXPECT_EQ(probe->pcPriClassBase, self->pcPriClassBase) << "a child keeps its priority";
    EXPECT_NE(EntryOf(entries, sameMachine.Id()), nullptr);
    EXPECT_STREQ(EntryOf(entries, sameMachine.Id())->szExeFile, "sleep.exe");
    EXPECT_EQ(EntryOf(entries, otherMachine.Id()), nullptr);
    EXPECT_EQ(EntryOf(entries, noMachine.Id()), nullptr);
    EXPECT_EQ(EntryOf(entries, 1), nullptr) << "the host's init is no process of the machine";

    EXPECT_LT(PlaceOf(entries, GetCurrentProcessId()), PlaceOf(entries, first.Id()));
    EXPECT_LT(PlaceOf(entries, first.Id()), PlaceOf(entries, second.Id()));
    EXPECT_LT(PlaceOf(entries, second.Id()), PlaceOf(entries, sameMachine.Id()));
}

TEST(ToolHelp, ExecutableNameAsEachFamilyReportsIt) {
    w32test::TestMachine machine;
    listtest::Probe plain(machine, "ServiceProbe");
    listtest::Probe withExtension(machine, "Shout.EXE");
    ASSERT_TRUE(plain.Started() && withExtension.Started());
    struct Case {
        const char* version;
        const char* plain;
        const char* withExtension;
    } cases[] = {
        {"xp", "ServiceProbe.exe", "Shout.EXE"},
        {"2000", "ServiceProbe.exe", "Shout.EXE"},
        {"98", "C:\\Program Files\\Tools\\ServiceProbe.exe", "C:\\Program Files\\Tools\\Shout.EXE"},
        {"me", "C:\\Program Files\\Tools\\ServiceProbe.exe", "C:\\Program Files\\Tools\\Shout.EXE"},
        {"95", "C:\\Program Files\\Tools\\ServiceProbe.exe", "C:\\Program Files\\Tools\\Shout.EXE"},
    };
    for (const Case& c : cases) {
        machine.Configure(std::string("version = ") + c.version + "\n");
        auto entries = Walk();
        ASSERT_NE(EntryOf(entries, plain.Id()), nullptr) << c.version;
        ASSERT_NE(EntryOf(entries, withExtension.Id()), nullptr) << c.version;
        EXPECT_STREQ(EntryOf(entries, plain.Id())->szExeFile, c.plain) << c.version;
        EXPECT_STREQ(EntryOf(entries, withExtension.Id())->szExeFile, c.withExtension) << c.version;
    }
}

TEST(ToolHelp, SnapshotIsTheListOfItsMoment) {
    w32test::TestMachine machine;
    auto probe = std::make_unique<listtest::Probe>(machine, "early");
    HANDLE before = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(before, INVALID_HANDLE_VALUE);
    listtest::Probe late(machine, "late");
    probe->End();
    DWORD early = probe->Id();

    std::vector<PROCESSENTRY32> old;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(before, &entry); more; more = Process32Next(before, &entry))
        old.push_back(entry);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_FALSE(Process32Next(before, &entry)) << "the end stays the end";
    EXPECT_NE(EntryOf(old, early), nullptr);
    EXPECT_EQ(EntryOf(old, late.Id()), nullptr);
    ASSERT_TRUE(Process32First(before, &entry)) << "Process32First starts the walk again";
    EXPECT_EQ(entry.th32ProcessID, old.front().th32ProcessID);
    EXPECT_TRUE(CloseHandle(before));

    auto now = Walk();
    EXPECT_EQ(EntryOf(now, early), nullptr) << "an ended process is no longer listed";
    EXPECT_NE(EntryOf(now, late.Id()), nullptr);
}

TEST(ToolHelp, RecordSizeHandleAndFlagsAreChecked) {
    w32test::TestMachine machine;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    for (DWORD size : {0u, 296u, static_cast<DWORD>(sizeof entry - 1)}) {
        if (size == sizeof entry)
            continue; // 296 is the size itself on a 32-bit system
        entry.dwSize = size;
        SetLastError(0);
        EXPECT_FALSE(Process32First(snapshot, &entry)) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH)) << size;
    }
    struct Larger {
        PROCESSENTRY32 entry;
        DWORD after;
    } larger{};
    larger.entry.dwSize = sizeof larger;
    larger.after = 0x5A5A5A5A;
    ASSERT_TRUE(Process32First(snapshot, &larger.entry));
    EXPECT_EQ(larger.entry.dwSize, sizeof larger);
    EXPECT_EQ(larger.after, 0x5A5A5A5Au);
    EXPECT_TRUE(CloseHandle(snapshot));

    entry.dwSize = sizeof entry;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(Process32First(event, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);

    HANDLE threadsOnly = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(threadsOnly, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Process32First(threadsOnly, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    CloseHandle(threadsOnly);
}

TEST(ToolHelp, NtFourHasNoToolHelpAndTheOthersHaveIt) {
    w32test::TestMachine machine;
    for (const char* version : {"nt4", "2000", "xp", "98", "95"}) {
        machine.Configure(std::string("version = ") + version + "\n");
        HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
        ASSERT_NE(kernel, nullptr);
        const bool nt4 = std::string(version) == "nt4";
        for (const char* name : {"CreateToolhelp32Snapshot", "Process32First", "Process32Next"}) {
            SetLastError(0);
            FARPROC found = GetProcAddress(kernel, name);
            EXPECT_EQ(found == nullptr, nt4) << version << " " << name;
            if (nt4) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
            }
        }
    }
}

TEST(ToolHelp, HostListThatCannotBeReadFailsTheSnapshot) {
    w32test::TestMachine machine;
    host::InjectFault(host::HostCall::Opendir, EACCES);
    SetLastError(0);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    DWORD error = GetLastError();
    host::ClearFaults();
    EXPECT_EQ(snapshot, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The roll: a process that entered the machine is listed by its entry, which goes with it; an
// entry whose start time is not its pid's names an earlier process and lists nothing.
TEST(ToolHelp, RollEntriesNameTheirOwnProcessOnly) {
    w32test::TestMachine machine;
    EXPECT_TRUE(listtest::InRoll(machine, getpid()));
    struct stat st {};
    ASSERT_EQ(stat((machine.Prefix() + "/processes").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);

    w32test::Child left = w32test::StartChild("EnterAndLeave");
    DWORD leftId = static_cast<DWORD>(left.pid);
    ASSERT_EQ(left.Wait(), 0);
    EXPECT_TRUE(listtest::InRoll(machine, leftId));
    EXPECT_EQ(EntryOf(Walk(), leftId), nullptr);
    EXPECT_FALSE(listtest::InRoll(machine, leftId)) << "the walk removes the entry of the gone";

    listtest::HostSleeper outsider({"PATH=/bin"});
    w32test::WriteHostFile(listtest::RollEntry(machine, outsider.Id()), "1\n/bin/sleep\n");
    EXPECT_EQ(EntryOf(Walk(), outsider.Id()), nullptr);
    EXPECT_FALSE(listtest::InRoll(machine, outsider.Id()));
    w32test::WriteHostFile(listtest::RollEntry(machine, outsider.Id()),
                           StartTicks(outsider.Id()) + "\n/bin/sleep\n");
    auto entries = Walk();
    ASSERT_NE(EntryOf(entries, outsider.Id()), nullptr);
    EXPECT_STREQ(EntryOf(entries, outsider.Id())->szExeFile, "sleep.exe");
}

// Child as nobody: walks the machine and finds the root processes args[0] (named args[1]) and
// args[2], whose environments it cannot read, and itself.
W32_CHILD_ROLE(WalkAsNobody) {
    if (!w32test::BecomeNobody())
        return 90;
    listtest::ReadTheMachine();
    auto entries = Walk();
    const PROCESSENTRY32* target = EntryOf(entries, std::strtoul(args.at(0).c_str(), nullptr, 10));
    if (!target)
        return 1;
    if (args.at(1) != target->szExeFile)
        return 2;
    if (!EntryOf(entries, std::strtoul(args.at(2).c_str(), nullptr, 10)))
        return 3;
    return EntryOf(entries, GetCurrentProcessId()) ? 0 : 4;
}

TEST(ToolHelp, EveryUserSeesEveryProcessOfTheMachine) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    w32test::TestMachine machine;
    chmod(machine.Prefix().c_str(), 0755);
    const std::string release = machine.HostPath("release");
    w32test::Child target = w32test::StartChild("EnterAndStay", {release});
    ASSERT_TRUE(w32test::WaitUntil([&] { return listtest::InRoll(machine, target.pid); }));
    ASSERT_NE(EntryOf(Walk(), static_cast<DWORD>(target.pid)), nullptr);

    EXPECT_EQ(w32test::RunChild("WalkAsNobody", {std::to_string(target.pid), OwnExeName(),
                                                 std::to_string(getpid())}),
              0);
    w32test::WriteHostFile(release, "");
    EXPECT_EQ(target.Wait(), 0);
}
