// Who may do what: any user may connect and query; only the administrator may change things,
// whatever a client claims in its requests.
#include "scm_testing.h"

#include "advapi32/service_request.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using scmtest::Handle;

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "as nobody: %s (last error %lu)\n", what,
                     static_cast<unsigned long>(GetLastError()));
        ++failures;
    }
}

bool FailsWith(bool succeeded, DWORD error) {
    return !succeeded && GetLastError() == error;
}

bool BecomeNobody() {
    const struct passwd* nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
           setuid(nobody->pw_uid) == 0;
}

void CheckHandles() {
    Check(FailsWith(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), ERROR_ACCESS_DENIED),
          "the manager opens for all access");
    Handle manager = OpenSCManagerA(nullptr, nullptr,
                                    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE |
                                        SC_MANAGER_QUERY_LOCK_STATUS);
    Check(manager != nullptr, "the manager does not open for reading");
    Check(FailsWith(CreateServiceA(manager, "Intruder", nullptr, SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                   SERVICE_ERROR_NORMAL, "C:\\x.exe", nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                    ERROR_ACCESS_DENIED),
          "a service is created");
    Handle reader = OpenServiceA(manager, "Guarded", SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
    SERVICE_STATUS status{};
    Check(reader && QueryServiceStatus(reader, &status), "the status cannot be queried");
    Check(status.dwCurrentState == SERVICE_RUNNING, "the service does not show as running");
    Check(ControlService(reader, SERVICE_CONTROL_INTERROGATE, &status) == FALSE &&
              GetLastError() == ERROR_ACCESS_DENIED,
          "interrogated through a handle without the right");
    Handle interrogator = OpenServiceA(manager, "Guarded", SERVICE_INTERROGATE);
    Check(interrogator && ControlService(interrogator, SERVICE_CONTROL_INTERROGATE, &status),
          "the service cannot be interrogated");
    for (DWORD access :
         {static_cast<DWORD>(SERVICE_START), static_cast<DWORD>(SERVICE_STOP),
          static_cast<DWORD>(SERVICE_CHANGE_CONFIG), static_cast<DWORD>(DELETE),
          static_cast<DWORD>(SERVICE_ALL_ACCESS), static_cast<DWORD>(GENERIC_EXECUTE)})
        Check(FailsWith(OpenServiceA(manager, "Guarded", access), ERROR_ACCESS_DENIED),
              "the service opens for a right of the administrator");
    Check(FailsWith(OpenServiceA(manager, "Missing", SERVICE_QUERY_STATUS),
                    ERROR_SERVICE_DOES_NOT_EXIST),
          "a missing service is not reported as missing");
}

// Requests as a client could forge them: each claims every right there is.
void CheckForgedRequests() {
    using advapi::ScmRequest;
    auto claim = [](ScmRequest request) {
        advapi::MessageWriter m = advapi::RequestOf(request);
        m.Text("Guarded").Number(SERVICE_ALL_ACCESS);
        return m;
    };
    advapi::MessageWriter forged[] = {
        claim(ScmRequest::StartService).Texts({}),
        claim(ScmRequest::ControlService).Number(SERVICE_CONTROL_STOP),
        claim(ScmRequest::DeleteService),
        claim(ScmRequest::ChangeConfig).Number(SERVICE_NO_CHANGE).Number(SERVICE_DISABLED),
        advapi::RequestOf(ScmRequest::OpenService)
            .Number(SC_MANAGER_ALL_ACCESS)
            .Text("Guarded")
            .Number(SERVICE_ALL_ACCESS),
        advapi::RequestOf(ScmRequest::CreateService)
            .Number(SC_MANAGER_ALL_ACCESS)
            .Text("Forged")
            .Text("Forged")
            .Number(SERVICE_ALL_ACCESS)
            .Number(SERVICE_WIN32_OWN_PROCESS)
            .Number(SERVICE_AUTO_START)
            .Number(SERVICE_ERROR_NORMAL)
            .Text("C:\\x.exe")
            .Text("")
            .Texts({})
            .Text("")
            .Number(0) // no password
            .Text(""),
        advapi::RequestOf(ScmRequest::Shutdown),
    };
    for (const auto& request : forged) {
        advapi::MessageReader reply;
        DWORD error = advapi::AskManager(request, reply);
        SetLastError(error);
        Check(error == ERROR_ACCESS_DENIED, "a forged request is not refused");
    }
}

W32_CHILD_ROLE(UnprivilegedClient) {
    if (!BecomeNobody())
        return 100;
    CheckHandles();
    CheckForgedRequests();
    return failures;
}

TEST(ScmAccess, UsersMayQueryButOnlyTheAdministratorChangesAnything) {
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Guarded", scmtest::RoleCommandLine("EchoService")));
    {
        Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        Handle service = OpenServiceA(manager, "Guarded", SERVICE_START);
        ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    }
    ASSERT_TRUE(scmtest::WaitForState("Guarded", SERVICE_RUNNING));
    EXPECT_EQ(w32test::RunChild("UnprivilegedClient"), 0);
    // Nothing of it happened.
    EXPECT_EQ(scmtest::StatusOf("Guarded").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("controls")), "4\n"); // the interrogation
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    EXPECT_FALSE(OpenServiceA(manager, "Intruder", SERVICE_QUERY_STATUS));
    Handle service = OpenServiceA(manager, "Guarded", SERVICE_QUERY_CONFIG);
    char buffer[8192];
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    ASSERT_TRUE(QueryServiceConfigA(service, config, sizeof buffer, &needed));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST(ScmAccess, TheManagerIsGoneWhenItsDaemonIs) {
    w32test::TestMachine machine;
    EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    scmtest::Daemon daemon;
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    EXPECT_TRUE(manager);
    EXPECT_EQ(OpenSCManagerA("some-other-host", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(OpenSCManagerA(nullptr, "ServicesFailed", SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
    daemon.Kill();
    // The connection this process kept to it has ended: the manager cannot be opened either.
    EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    // A handle of a manager that has gone answers every request with the same error.
    EXPECT_EQ(OpenServiceA(manager, "Any", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
}

} // namespace
