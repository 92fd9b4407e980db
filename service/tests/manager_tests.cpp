// VornatService among the manager's other services: a dependency started first, a killed
// service process, and a user who may look but not touch.
#include "service_machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using servicetest::ServiceMachine;

namespace {

const char* const fastClock = "clock = 100\n";
const int startLimitMs = 40000; // only a fault should reach it
const char* const dependencyName = "postmaster";

SERVICE_STATUS_HANDLE dependencyStatusHandle = nullptr;

void ReportDependency(DWORD state) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    SetServiceStatus(dependencyStatusHandle, &status);
}

void WINAPI DependencyControl(DWORD control) {
    if (control == SERVICE_CONTROL_STOP)
        ReportDependency(SERVICE_STOPPED);
}

void WINAPI DependencyMain(DWORD, LPSTR* arguments) {
    dependencyStatusHandle = RegisterServiceCtrlHandlerA(arguments[0], DependencyControl);
    ReportDependency(SERVICE_RUNNING);
}

bool DropToNobody() {
    const struct passwd* nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
           setuid(nobody->pw_uid) == 0 && geteuid() != 0;
}

// The error of an attempt, 0 when it succeeded.
DWORD ErrorUnless(bool succeeded) {
    return succeeded ? 0 : GetLastError();
}

} // namespace

// The trivial service the server's service depends on, as it depends on the database's.
W32_CHILD_ROLE(DependencyService) {
    char name[] = "postmaster";
    SERVICE_TABLE_ENTRYA table[] = {{name, DependencyMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

// As the user nobody: tries each request and prints "<request> <error>" lines.
W32_CHILD_ROLE(UnprivilegedRequests) {
    if (!DropToNobody())
        return 2;
    SC_HANDLE connected = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    std::printf("connect %lu\n", static_cast<unsigned long>(ErrorUnless(connected)));
    SC_HANDLE query = OpenServiceA(connected, servicetest::serviceName, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    DWORD queried = ErrorUnless(query && QueryServiceStatus(query, &status));
    std::printf("query %lu state %lu\n", static_cast<unsigned long>(queried),
                static_cast<unsigned long>(status.dwCurrentState));
    SC_HANDLE all = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    std::printf("manage %lu\n", static_cast<unsigned long>(ErrorUnless(all)));
    SC_HANDLE created =
        CreateServiceA(connected, "Intruder", "Intruder", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       "C:\\intruder.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
    std::printf("create %lu\n", static_cast<unsigned long>(ErrorUnless(created)));
    SC_HANDLE starter = OpenServiceA(connected, servicetest::serviceName, SERVICE_START);
    std::printf("start %lu\n", static_cast<unsigned long>(
                                   ErrorUnless(starter && StartServiceA(starter, 0, nullptr))));
    SC_HANDLE changer = OpenServiceA(connected, servicetest::serviceName, SERVICE_CHANGE_CONFIG);
    std::printf("change %lu\n",
                static_cast<unsigned long>(ErrorUnless(
                    changer && ChangeServiceConfigA(changer, SERVICE_NO_CHANGE, SERVICE_DISABLED,
                                                    SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr))));
    // Even a handle opened for querying does not let a change through.
    std::printf("change through a query handle %lu\n",
                static_cast<unsigned long>(ErrorUnless(ChangeServiceConfigA(
                    query, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr))));
    std::fflush(stdout);
    return 0;
}

TEST(VornatServiceManager, AStoppedDependencyIsStartedFirst) {
    ServiceMachine machine(fastClock);
    ASSERT_TRUE(machine.ManagerRunning());
    ASSERT_EQ(
        machine.CreateService(dependencyName, servicetest::RoleCommandLine("DependencyService")),
        0u);
    ASSERT_EQ(machine.CreateVornatServer("postmaster\0"), 0u);
    ASSERT_EQ(machine.Status(dependencyName).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    ASSERT_EQ(machine.Start({}), 0u) << machine.ManagerLog();
    // The dependency was running before the server's own start was under way.
    EXPECT_EQ(machine.Status(dependencyName).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING))
        << machine.ManagerLog();
    EXPECT_TRUE(machine.WaitForState(SERVICE_RUNNING, startLimitMs)) << machine.ManagerLog();
    std::string log = machine.ManagerLog();
    EXPECT_LT(log.find("postmaster: started process"), log.find("Vornat Server: started process"))
        << log;
}

TEST(VornatServiceManager, AKilledServiceProcessShowsAsStopped) {
    ServiceMachine machine(fastClock);
    ASSERT_TRUE(machine.ManagerRunning());
    ASSERT_EQ(machine.CreateVornatServer(), 0u);
    ASSERT_EQ(machine.Start({}), 0u) << machine.ManagerLog();
    ASSERT_TRUE(machine.WaitForState(SERVICE_RUNNING, startLimitMs)) << machine.ManagerLog();
    int pid = machine.ServiceProcess();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(machine.WaitForState(SERVICE_STOPPED, startLimitMs)) << machine.ManagerLog();
    EXPECT_EQ(machine.Status().dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    // The service can be started again afterwards.
    EXPECT_EQ(machine.Start({}), 0u) << machine.ManagerLog();
    EXPECT_TRUE(machine.WaitForState(SERVICE_RUNNING, startLimitMs)) << machine.ManagerLog();
}

TEST(VornatServiceManager, AnotherUserMayQueryTheServiceButNotCreateStartOrChangeOne) {
    ServiceMachine machine(fastClock);
    ASSERT_TRUE(machine.ManagerRunning());
    ASSERT_EQ(chmod(std::getenv("W32_PREFIX"), 0755), 0); // a machine every user can use
    ASSERT_EQ(machine.CreateVornatServer(), 0u);
    ASSERT_EQ(machine.Start({}), 0u) << machine.ManagerLog();
    ASSERT_TRUE(machine.WaitForState(SERVICE_RUNNING, startLimitMs)) << machine.ManagerLog();

    std::string output = servicetest::RunRoleForOutput("UnprivilegedRequests");
    EXPECT_EQ(output, "connect 0\n"
                      "query 0 state 4\n"
                      "manage 5\n"
                      "create 5\n"
                      "start 5\n"
                      "change 5\n"
                      "change through a query handle 5\n");
    // Nothing changed: the service runs on with its configuration, and no other came.
    EXPECT_EQ(machine.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(machine.Status("Intruder").dwCurrentState, 0u);
}
