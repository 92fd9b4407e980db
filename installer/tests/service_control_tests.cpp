// The service control manager wrapper against the machine's own manager: as the administrator, as
// a user whom the manager refuses every change, without a manager, and with ADVAPI32 lacking one
// of the nine functions. One table of calls, one column of answers for each of these.
#include "ServiceControl.h"
#include "scm_testing.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char kRunning[] = "ipc-daemon";    // started before the calls
const char kStopped[] = "postmaster";    // created, not started; the calls start it
const char kMissing[] = "MySQL Server";  // never created
const char kCreated[] = "Vornat Server"; // created by the calls
const char kDependent[] = "Dependent";   // created by the calls, depending on kRunning
const char kProgram[] = "C:\\Program Files\\Vornat\\bin\\VornatService.exe -run";

enum Column { Administrator, User, NoManager, LackingFunction, Columns };

struct Row {
    const char* call;
    std::function<int()> run;
    int answers[Columns];
};

// The calls that only ask come first; those that change the machine follow, in an order that
// keeps each row's premise.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"CanInstallServices()", [] { return int(CanInstallServices()); }, {1, 0, 0, 0}},
        {"ServiceExists(running)", [] { return int(ServiceExists(kRunning)); }, {1, 1, 1, 0}},
        {"ServiceExists(stopped)", [] { return int(ServiceExists(kStopped)); }, {1, 1, 1, 0}},
        {"ServiceExists(missing)", [] { return int(ServiceExists(kMissing)); }, {0, 0, 1, 0}},
        {"QueryServiceState(running)", [] { return QueryServiceState(kRunning); }, {4, 4, -1, 0}},
        {"QueryServiceState(stopped)", [] { return QueryServiceState(kStopped); }, {1, 1, -1, 0}},
        {"QueryServiceState(missing)", [] { return QueryServiceState(kMissing); }, {1, 1, -1, 0}},
        {"StartNamedService(running)",
         [] { return int(StartNamedService(kRunning)); },
         {0, 0, 0, 0}},
        {"StartNamedService(missing)",
         [] { return int(StartNamedService(kMissing)); },
         {0, 0, 0, 0}},
        {"SetServiceLogon(missing)",
         [] { return int(SetServiceLogon(kMissing, ".\\nobody", "secret")); },
         {0, 0, 0, 0}},
        {"CreateAutoStartService(existing)",
         [] { return int(CreateAutoStartService(kProgram, kRunning, nullptr)); },
         {0, 0, 0, 0}},
        {"StartNamedService(stopped)",
         [] { return int(StartNamedService(kStopped)); },
         {1, 0, 0, 0}},
        {"SetServiceLogon(stopped)",
         [] { return int(SetServiceLogon(kStopped, ".\\nobody", "secret")); },
         {1, 0, 0, 0}},
        {"CreateAutoStartService(no dependencies)",
         [] { return int(CreateAutoStartService(kProgram, kCreated, nullptr)); },
         {1, 0, 0, 0}},
        {"CreateAutoStartService(ipc-daemon)",
         [] { return int(CreateAutoStartService(kProgram, kDependent, "ipc-daemon\0")); },
         {1, 0, 0, 0}},
    };
    return rows;
}

// The rows whose answer differs from the column's, one line each; empty when all agree.
std::string Mismatches(Column column) {
    std::string out;
    for (const auto& row : Rows()) {
        int answer = row.run();
        if (answer != row.answers[column])
            out += std::string(row.call) + " answered " + std::to_string(answer) + ", not " +
                   std::to_string(row.answers[column]) + "\n";
    }
    return out;
}

struct Config {
    bool found = false;
    DWORD type = 0, start = 0, errorControl = 0;
    std::string binary, dependencies, account, displayName;
};

Config ConfigOf(const char* name) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, name, SERVICE_QUERY_CONFIG);
    char buffer[8192];
    DWORD needed = 0;
    auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    Config c;
    if (!service || !QueryServiceConfigA(service, q, sizeof buffer, &needed))
        return c;
    c.found = true;
    c.type = q->dwServiceType;
    c.start = q->dwStartType;
    c.errorControl = q->dwErrorControl;
    c.binary = q->lpBinaryPathName;
    for (const char* d = q->lpDependencies; d && *d; d += std::strlen(d) + 1)
        c.dependencies += std::string(d) + ";";
    c.account = q->lpServiceStartName;
    c.displayName = q->lpDisplayName;
    return c;
}

// A machine with its manager, a running and a stopped service, and a fresh binding of the
// service functions, as a newly loaded library has.
class ServiceWrapper : public ::testing::Test {
  protected:
    void SetUp() override {
        serviceApi = ServiceApi{};
        ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // for the user's child
        ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
        std::string service = scmtest::RoleCommandLine("EchoService");
        ASSERT_TRUE(scmtest::CreateDemandService(kRunning, service));
        scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        // Shown under another name, which the logon change puts back to the service's own.
        scmtest::Handle stopped =
            CreateServiceA(manager, kStopped, "PostgreSQL", SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           service.c_str(), nullptr, nullptr, nullptr, nullptr, "");
        ASSERT_TRUE(stopped) << GetLastError();
        scmtest::Handle running = OpenServiceA(manager, kRunning, SERVICE_START);
        ASSERT_TRUE(StartServiceA(running, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(scmtest::WaitForState(kRunning, SERVICE_RUNNING));
    }

    w32test::TestMachine machine;
    scmtest::Daemon daemon;
};

TEST_F(ServiceWrapper, AsTheAdministratorEveryOperationDoesItsOneThing) {
    EXPECT_EQ(Mismatches(Administrator), "");
    EXPECT_TRUE(scmtest::WaitForState(kStopped, SERVICE_RUNNING))
        << "it was started, not waited for";
    Config logon = ConfigOf(kStopped);
    EXPECT_EQ(logon.account, ".\\nobody");
    EXPECT_EQ(logon.displayName, kStopped);
    EXPECT_EQ(logon.start, DWORD(SERVICE_DEMAND_START)) << "only the account changes";
    EXPECT_EQ(logon.binary, scmtest::RoleCommandLine("EchoService"));
    Config created = ConfigOf(kCreated);
    ASSERT_TRUE(created.found);
    EXPECT_EQ(created.type, DWORD(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(created.start, DWORD(SERVICE_AUTO_START));
    EXPECT_EQ(created.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(created.binary, kProgram);
    EXPECT_EQ(created.account, "LocalSystem");
    EXPECT_EQ(created.displayName, kCreated);
    EXPECT_EQ(created.dependencies, "");
    EXPECT_EQ(ConfigOf(kDependent).dependencies, "ipc-daemon;");
}

W32_CHILD_ROLE(WrapperAsUser) {
    if (!w32test::BecomeNobody())
        return 100;
    std::string mismatches = Mismatches(User);
    std::fputs(mismatches.c_str(), stderr);
    return mismatches.empty() ? 0 : 1;
}

TEST_F(ServiceWrapper, AsAUserTheManagerRefusesEveryChangeButAnswersTheQueries) {
    EXPECT_EQ(w32test::RunChild("WrapperAsUser"), 0) << "the child names the rows on stderr";
    EXPECT_EQ(scmtest::StatusOf(kStopped).dwCurrentState, DWORD(SERVICE_STOPPED));
    EXPECT_EQ(ConfigOf(kStopped).account, "LocalSystem");
    EXPECT_FALSE(ConfigOf(kCreated).found);
}

TEST(ServiceWrapperWithoutManager, CountsEveryServiceAsExistingAndInstallsNone) {
    w32test::TestMachine machine;
    serviceApi = ServiceApi{};
    EXPECT_EQ(Mismatches(NoManager), "");
}

TEST_F(ServiceWrapper, LackingAnyOfTheNineFunctionsFailsEveryOperationUntilTheyAreThere) {
    for (const char* missing : {"ADVAPI32.DLL", "ADVAPI32.DLL!OpenSCManagerA",
                                "ADVAPI32.DLL!OpenServiceA", "ADVAPI32.DLL!CloseServiceHandle",
                                "ADVAPI32.DLL!QueryServiceStatus", "ADVAPI32.DLL!StartServiceA",
                                "ADVAPI32.DLL!ControlService", "ADVAPI32.DLL!ChangeServiceConfigA",
                                "ADVAPI32.DLL!CreateServiceA", "ADVAPI32.DLL!DeleteService"}) {
        serviceApi = ServiceApi{};
        machine.Configure("missing = " + std::string(missing) + "\n");
        EXPECT_EQ(Mismatches(LackingFunction), "") << missing;
    }
    EXPECT_FALSE(ConfigOf(kCreated).found);
    // What the last attempt found stays bound; the next call looks for the rest again.
    machine.Configure("");
    EXPECT_TRUE(ServiceExists(kRunning));
    EXPECT_EQ(QueryServiceState(kRunning), SERVICE_RUNNING);
}

} // namespace
