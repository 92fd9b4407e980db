// OpenProcess and TerminateProcess by identity: which processes a caller may open and end.
#include <windows.h>

#include "processlist_children.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DWORD Id(const std::string& text) {
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
}

} // namespace

TEST(ProcessAccess, OnlyTheMachinesProcessesCanBeOpened) {
    w32test::TestMachine machine;
    listtest::Probe probe(machine, "probe");
    listtest::HostSleeper outsider({"PATH=/bin"});
    listtest::HostSleeper otherMachine({"W32_PREFIX=" + machine.Prefix() + "-other"});
    for (DWORD id : {outsider.Id(), otherMachine.Id()}) {
        SetLastError(0);
        EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, id), nullptr) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << id;
    }
    HANDLE opened = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, probe.Id());
    ASSERT_NE(opened, nullptr) << GetLastError();
    EXPECT_TRUE(TerminateProcess(opened, 3));
    EXPECT_EQ(WaitForSingleObject(opened, proctest::kPatienceMs), WAIT_OBJECT_0);
    CloseHandle(opened);
}

// Our own child that has ended but is not yet reaped is no longer on the list, and still ours
// to open while we hold its handle.
TEST(ProcessAccess, AnEndedChildOfOursCanStillBeOpened) {
    w32test::TestMachine machine;
    listtest::Probe probe(machine, "probe");
    ASSERT_TRUE(TerminateProcess(probe.Handle(), 4));
    const std::string stat = "/proc/" + std::to_string(probe.Id()) + "/stat";
    ASSERT_TRUE(w32test::WaitUntil([&] {
        std::string text = w32test::ReadHostFile(stat);
        return text.find(") Z ") != std::string::npos;
    }));
    EXPECT_EQ(listtest::EntryOf(listtest::Walk(), probe.Id()), nullptr);
    HANDLE again = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, probe.Id());
    ASSERT_NE(again, nullptr) << GetLastError();
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(again, &code));
    EXPECT_EQ(code, 4u);
    CloseHandle(again);
}

// Enters the machine as nobody, then stays until the file args[0] exists.
W32_CHILD_ROLE(StayAsNobody) {
    if (!w32test::BecomeNobody())
        return 90;
    listtest::ReadTheMachine();
    return proctest::AwaitFile(args.at(0)) ? 0 : 99;
}

// As nobody: the root process args[0] cannot be opened at all; nobody's process args[1] is
// opened and ended.
W32_CHILD_ROLE(EndAsNobody) {
    if (!w32test::BecomeNobody())
        return 90;
    listtest::ReadTheMachine();
    for (DWORD access : {static_cast<DWORD>(PROCESS_TERMINATE),
                         static_cast<DWORD>(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ),
                         static_cast<DWORD>(SYNCHRONIZE)}) {
        SetLastError(0);
        if (OpenProcess(access, FALSE, Id(args.at(0))) != nullptr)
            return 1;
        if (GetLastError() != ERROR_ACCESS_DENIED)
            return 2;
    }
    HANDLE own = OpenProcess(PROCESS_TERMINATE, FALSE, Id(args.at(1)));
    if (!own)
        return 3;
    return TerminateProcess(own, 7) ? 0 : 4;
}

TEST(ProcessAccess, AnotherUserEndsOnlyItsOwnProcessesAndRootEndsAny) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    w32test::TestMachine machine;
    chmod(machine.Prefix().c_str(), 0755);
    const std::string release = machine.HostPath("release");
    listtest::Probe rootProcess(machine, "rootprobe");
    w32test::Child nobodys = w32test::StartChild("StayAsNobody", {release});
    w32test::Child another = w32test::StartChild("StayAsNobody", {release});
    ASSERT_TRUE(w32test::WaitUntil([&] {
        return listtest::InRoll(machine, nobodys.pid) && listtest::InRoll(machine, another.pid);
    }));

    EXPECT_EQ(w32test::RunChild("EndAsNobody",
                                {std::to_string(rootProcess.Id()), std::to_string(nobodys.pid)}),
              0);
    EXPECT_EQ(nobodys.Wait(), 128 + SIGKILL);
    EXPECT_EQ(WaitForSingleObject(rootProcess.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the root process stays alive";

    HANDLE theirs = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(another.pid));
    ASSERT_NE(theirs, nullptr) << GetLastError();
    EXPECT_TRUE(TerminateProcess(theirs, 1));
    CloseHandle(theirs);
    EXPECT_EQ(another.Wait(), 128 + SIGKILL);
}
