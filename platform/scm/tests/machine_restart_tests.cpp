// The machine's restart by ExitWindowsEx(EWX_REBOOT): refused without the enabled shutdown
// privilege; with it the machine's programs end, the moves left for the restart are carried
// out and the manager starts again with its automatic services.
#include "scm_testing.h"

#include "advapi32/service_request.h"
#include "host/machine.h"
#include "host/machineprocesses.h"
#include "testmachine.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using scmtest::Handle;

W32_CHILD_ROLE(LingeringProgram) {
    for (;;)
        pause();
}

bool EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool done = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &wanted.Privileges[0].Luid) &&
                AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) &&
                GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return done;
}

// The daemon's pid, 0 when none answers.
unsigned ManagerPid() {
    advapi::MessageReader reply;
    if (advapi::AskManager(advapi::RequestOf(advapi::ScmRequest::Identify), reply) != 0)
        return 0;
    return reply.Number();
}

// The last pid a run of the echo service noted.
std::string LastRunPid(const std::string& service) {
    std::string text = w32test::ReadHostFile(scmtest::NoteFile(service + ".pid"));
    text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
}

// Running, not ended nor a zombie waiting for its parent.
bool IsAlive(int pid) {
    std::string stat = w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

struct RestartMachine {
    explicit RestartMachine(const std::string& config = "") : machine(config) {
        CreateDirectoryA("C:\\later", nullptr);
        w32test::WriteHostFile(machine.HostPath("held.jar"), "jar");
        moved = MoveFileExA("C:\\held.jar", "C:\\later\\held.jar", MOVEFILE_DELAY_UNTIL_REBOOT);
        program = w32test::StartChild("LingeringProgram");
        // The child is forked by hand, not by CreateProcessA: until its exec it carries our own
        // start-up environment, so a restart that came first would not take it for the machine's.
        host::MachineProcess seen;
        for (int i = 0; i < 1000 && !host::FindMachineProcess(machine.Prefix(), program.pid, seen);
             ++i)
            usleep(10000);
    }
    ~RestartMachine() {
        if (IsAlive(program.pid))
            program.Kill();
        program.Wait();
    }
    bool Moved() const {
        return w32test::ReadHostFile(machine.HostPath("later/held.jar")) == "jar";
    }
    w32test::TestMachine machine;
    bool moved = false;
    w32test::Child program;
};

TEST(MachineRestart, WithoutTheEnabledShutdownPrivilegeNothingHappens) {
    RestartMachine m;
    ASSERT_TRUE(m.moved);
    scmtest::Daemon daemon;
    unsigned manager = ManagerPid();
    ASSERT_NE(manager, 0u);
    for (UINT flags : {EWX_REBOOT, EWX_REBOOT | EWX_FORCE, EWX_SHUTDOWN}) {
        SetLastError(0);
        EXPECT_FALSE(ExitWindowsEx(flags, 0)) << flags;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD)) << "held, but not enabled";
    }
    EXPECT_TRUE(IsAlive(m.program.pid));
    EXPECT_FALSE(m.Moved());
    EXPECT_EQ(ManagerPid(), manager);
}

TEST(MachineRestart, WithItTheMachineRestartsAndItsAutomaticServicesRunAgain) {
    RestartMachine m;
    ASSERT_TRUE(m.moved);
    scmtest::Daemon daemon;
    unsigned manager = ManagerPid();
    {
        Handle scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        std::string command = scmtest::RoleCommandLine("EchoService");
        Handle automatic =
            CreateServiceA(scm, "Automatic", "Automatic", SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                           command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(automatic);
        ASSERT_TRUE(StartServiceA(automatic, 0, nullptr));
    }
    ASSERT_TRUE(scmtest::WaitForState("Automatic", SERVICE_RUNNING));
    std::string before = LastRunPid("Automatic");

    ASSERT_TRUE(EnableShutdownPrivilege());
    ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0)) << GetLastError();
    EXPECT_EQ(m.program.Wait(), 128 + SIGKILL) << "the machine's programs end";
    EXPECT_FALSE(IsAlive(std::stoi(before))) << "its services too";
    EXPECT_TRUE(m.Moved());
    unsigned again = ManagerPid();
    EXPECT_NE(again, 0u) << "the manager runs again";
    EXPECT_NE(again, manager);
    EXPECT_TRUE(w32test::WaitUntil([&] {
        return scmtest::StatusOf("Automatic").dwCurrentState == SERVICE_RUNNING &&
               LastRunPid("Automatic") != before;
    })) << "the automatic service starts again";
    EXPECT_TRUE(IsAlive(getpid()));
}

TEST(MachineRestart, Windows98AsksForNoPrivilegeAndAMachineWithoutAManagerGetsNone) {
    RestartMachine m("version = 98\n");
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0)) << GetLastError();
    EXPECT_EQ(m.program.Wait(), 128 + SIGKILL);
    EXPECT_EQ(ManagerPid(), 0u);
}

} // namespace
