// A restart of the daemon loses no service: runs, statuses and controls carry on.
#include "scm_testing.h"

#include "testmachine.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>

namespace {

using scmtest::Handle;

SC_HANDLE OpenAll(const char* name) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
}

int PidOf(const char* name) {
    return std::atoi(w32test::ReadHostFile(scmtest::NoteFile(std::string(name) + ".pid")).c_str());
}

// A service orphaned by its daemon ends as a child of the test process, which reaps it here.
bool HasEnded(int pid) {
    return w32test::WaitUntil(
        [&] { return waitpid(pid, nullptr, WNOHANG) == pid || kill(pid, 0) != 0; });
}

TEST(ScmRestart, RunningServicesAreFoundAgainAndStillObeyControls) {
    w32test::TestMachine machine("clock = 10\n");
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Survivor", scmtest::RoleCommandLine("EchoService")));
    ASSERT_TRUE(scmtest::CreateDemandService("Casualty", scmtest::RoleCommandLine("EchoService")));
    for (const char* name : {"Survivor", "Casualty"}) {
        Handle service = OpenAll(name);
        ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << name;
        ASSERT_TRUE(scmtest::WaitForState(name, SERVICE_RUNNING)) << name;
    }
    int survivor = PidOf("Survivor");
    daemon.Kill();
    kill(PidOf("Casualty"), SIGKILL); // dies while no daemon watches
    ASSERT_TRUE(daemon.Restart()) << daemon.Answer();

    EXPECT_EQ(scmtest::StatusOf("Survivor").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    SERVICE_STATUS casualty = scmtest::StatusOf("Casualty");
    EXPECT_EQ(casualty.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(casualty.dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    Handle service = OpenAll("Survivor");
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_TRUE(HasEnded(survivor));
}

TEST(ScmRestart, AReportMadeWhileTheDaemonIsAwayArrivesWithTheReconnection) {
    w32test::TestMachine machine("clock = 10\n");
    scmtest::Daemon daemon;
    ASSERT_TRUE(
        scmtest::CreateDemandService("Patient", scmtest::RoleCommandLine("PatientService")));
    Handle service = OpenAll("Patient");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    ASSERT_TRUE(scmtest::WaitForState("Patient", SERVICE_RUNNING));
    int pid = PidOf("Patient");
    daemon.Kill();
    w32test::WriteHostFile(scmtest::NoteFile("go"), "now");
    ASSERT_TRUE(w32test::WaitUntil(
        [] { return !w32test::ReadHostFile(scmtest::NoteFile("reported")).empty(); }));
    ASSERT_TRUE(daemon.Restart());
    EXPECT_TRUE(HasEnded(pid));
    SERVICE_STATUS status = scmtest::StatusOf("Patient");
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwWin32ExitCode, 7u); // its own, not that of a process that died
}

TEST(ScmRestart, AutomaticServicesStartWithTheDaemonAndASecondDaemonIsRefused) {
    w32test::TestMachine machine;
    {
        scmtest::Daemon first;
        Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        Handle service =
            CreateServiceA(manager, "Eager", "Eager", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                           scmtest::RoleCommandLine("EchoService").c_str(), nullptr, nullptr,
                           nullptr, nullptr, nullptr);
        ASSERT_TRUE(service);
        scmtest::Daemon second;
        EXPECT_FALSE(second.Ready());
        EXPECT_EQ(second.Answer(),
                  "The service control manager of this machine is already running.\n");
        EXPECT_EQ(scmtest::StatusOf("Eager").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    }
    scmtest::Daemon daemon;
    ASSERT_TRUE(daemon.Ready());
    EXPECT_TRUE(scmtest::WaitForState("Eager", SERVICE_RUNNING));
}

} // namespace
