// Starting services: dependencies first, failures and timeouts, and processes that die.
#include "scm_testing.h"

#include "testmachine.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>

#include "host/machine.h"

namespace {

using scmtest::Handle;

using scmtest::StartNamed;

TEST(ScmStart, DependenciesRunBeforeTheirDependent) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Bottom", scmtest::RoleCommandLine("EchoService")));
    ASSERT_TRUE(scmtest::CreateDemandService("Middle", scmtest::RoleCommandLine("EchoService"),
                                             "Bottom\0"));
    ASSERT_TRUE(scmtest::CreateDemandService("Top", scmtest::RoleCommandLine("EchoService"),
                                             "Middle\0Bottom\0"));
    ASSERT_EQ(StartNamed("Top"), 0u);
    ASSERT_TRUE(scmtest::WaitForState("Top", SERVICE_RUNNING)); // after its note
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("order")), "Bottom\nMiddle\nTop\n");
    EXPECT_EQ(scmtest::StatusOf("Bottom").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(scmtest::StatusOf("Middle").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    // A dependency that runs already is left as it is.
    ASSERT_TRUE(
        scmtest::CreateDemandService("Other", scmtest::RoleCommandLine("EchoService"), "Bottom\0"));
    ASSERT_EQ(StartNamed("Other"), 0u);
    ASSERT_TRUE(scmtest::WaitForState("Other", SERVICE_RUNNING));
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("order")), "Bottom\nMiddle\nTop\nOther\n");
}

TEST(ScmStart, ADependencyThatIsMissingOrFailsStopsTheStart) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Orphan", scmtest::RoleCommandLine("EchoService"),
                                             "Nowhere\0"));
    EXPECT_EQ(StartNamed("Orphan"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_DELETED));
    ASSERT_TRUE(
        scmtest::CreateDemandService("Failing", scmtest::RoleCommandLine("FailingService")));
    ASSERT_TRUE(scmtest::CreateDemandService("Hopeful", scmtest::RoleCommandLine("EchoService"),
                                             "Failing\0"));
    EXPECT_EQ(StartNamed("Hopeful"), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));
    SERVICE_STATUS failing = scmtest::StatusOf("Failing");
    EXPECT_EQ(failing.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(failing.dwWin32ExitCode, 42u);
    SERVICE_STATUS hopeful = scmtest::StatusOf("Hopeful");
    EXPECT_EQ(hopeful.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(hopeful.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_NEVER_STARTED));
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("order")), "");
}

TEST(ScmStart, ProgramsThatCannotRunFailWithTheirReason) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    struct Case {
        const char* name;
        std::string commandLine;
        const char* account;
        DWORD error;
    } cases[] = {
        {"Missing", "C:\\nowhere\\service.exe", nullptr, ERROR_PATH_NOT_FOUND},
        // An unquoted path with a space is never completed by guessing: "C:\Program" is the
        // program.
        {"Unquoted", "C:\\Program Files\\service.exe", nullptr, ERROR_FILE_NOT_FOUND},
        {"Nobody there", scmtest::RoleCommandLine("EchoService"), ".\\no-such-user",
         ERROR_SERVICE_LOGON_FAILED},
        {"Other domain", scmtest::RoleCommandLine("EchoService"), "ELSEWHERE\\root",
         ERROR_SERVICE_LOGON_FAILED},
    };
    host::MakeDirectories(machine.HostPath("Program Files"));
    w32test::WriteHostFile(machine.HostPath("Program Files/service.exe"), "");
    for (const auto& c : cases) {
        ASSERT_TRUE(scmtest::CreateDemandService(c.name, c.commandLine, nullptr, c.account));
        EXPECT_EQ(StartNamed(c.name), c.error) << c.name;
        EXPECT_EQ(scmtest::StatusOf(c.name).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    }
}

// Faults given to the daemon through W32_FAULTS reach the start of a service's process: the
// start fails with the error that the host reported, and a daemon without them starts it. (This
// process read W32_FAULTS long before, with its machine.)
TEST(ScmStart, HostFailuresOfTheProcessStartFailTheStartWithTheirError) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Echo", scmtest::RoleCommandLine("EchoService")));
    struct Case {
        const char* faults;
        DWORD error;
    } cases[] = {
        {"execve=EACCES", ERROR_ACCESS_DENIED}, // reported by the child through its pipe
        {"fork=EAGAIN", ERROR_NOT_ENOUGH_MEMORY},
        {"pipe2=EMFILE", ERROR_TOO_MANY_OPEN_FILES},
    };
    for (const auto& c : cases) {
        setenv("W32_FAULTS", c.faults, 1);
        bool ready = daemon.Restart();
        unsetenv("W32_FAULTS");
        ASSERT_TRUE(ready) << c.faults << ": " << daemon.Answer();
        EXPECT_EQ(StartNamed("Echo"), c.error) << c.faults;
        EXPECT_EQ(scmtest::StatusOf("Echo").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED))
            << c.faults;
    }
    ASSERT_TRUE(daemon.Restart());
    EXPECT_EQ(StartNamed("Echo"), 0u);
    EXPECT_TRUE(scmtest::WaitForState("Echo", SERVICE_RUNNING));
}

TEST(ScmStart, AServiceThatNeverConnectsTimesOutAndIsEnded) {
    w32test::TestMachine machine("clock = 100\n");
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Silent", scmtest::RoleCommandLine("SilentService")));
    ASSERT_TRUE(scmtest::CreateDemandService("Quitter", scmtest::RoleCommandLine("QuitService")));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(StartNamed("Silent"), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
    SERVICE_STATUS silent = scmtest::StatusOf("Silent");
    EXPECT_EQ(silent.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(silent.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    // A process that ends before it connects fails the start at once.
    EXPECT_EQ(StartNamed("Quitter"), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    EXPECT_EQ(scmtest::StatusOf("Quitter").dwWin32ExitCode,
              static_cast<DWORD>(ERROR_PROCESS_ABORTED));
}

TEST(ScmStart, AKilledServiceProcessShowsStoppedWithAnExitCode) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Victim", scmtest::RoleCommandLine("EchoService")));
    ASSERT_EQ(StartNamed("Victim"), 0u);
    ASSERT_TRUE(scmtest::WaitForState("Victim", SERVICE_RUNNING));
    int pid = std::atoi(w32test::ReadHostFile(scmtest::NoteFile("Victim.pid")).c_str());
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    ASSERT_TRUE(scmtest::WaitForState("Victim", SERVICE_STOPPED));
    EXPECT_EQ(scmtest::StatusOf("Victim").dwWin32ExitCode,
              static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    // It can be started again.
    EXPECT_EQ(StartNamed("Victim"), 0u);
    EXPECT_TRUE(scmtest::WaitForState("Victim", SERVICE_RUNNING));
}

TEST(ScmStart, AServiceRunsAsTheHostUserOfItsAccount) {
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // a machine that every user can use
    scmtest::Daemon daemon;
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_TRUE(scmtest::AllowServiceLogon("nobody"));
    ASSERT_TRUE(scmtest::CreateDemandService("As nobody", scmtest::RoleCommandLine("WhoAmIService"),
                                             nullptr, ".\\nobody"));
    ASSERT_TRUE(
        scmtest::CreateDemandService("As system", scmtest::RoleCommandLine("WhoAmIService")));
    for (auto expected :
         {std::make_pair("As nobody", nobody->pw_uid), std::make_pair("As system", 0u)}) {
        ASSERT_EQ(StartNamed(expected.first), 0u) << expected.first;
        ASSERT_TRUE(scmtest::WaitForState(expected.first, SERVICE_STOPPED));
        SERVICE_STATUS status = scmtest::StatusOf(expected.first);
        EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
        EXPECT_EQ(status.dwServiceSpecificExitCode, expected.second) << expected.first;
    }
}

} // namespace
