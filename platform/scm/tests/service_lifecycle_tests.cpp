// Services through their whole life: create, query, start with arguments, control, stop, delete.
#include "scm_testing.h"

#include "testmachine.h"

#include <gtest/gtest.h>

namespace {

using scmtest::Handle;

struct ServiceMachine {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
};

SC_HANDLE OpenWith(const char* name, DWORD access) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    return OpenServiceA(manager, name, access);
}

TEST(ScmLifecycle, CreateStartControlStopDeleteWithWindowsErrorCodes) {
    ServiceMachine m;
    ASSERT_TRUE(m.daemon.Ready()) << m.daemon.Answer();
    ASSERT_TRUE(scmtest::CreateDemandService("Echo One", scmtest::RoleCommandLine("EchoService")));
    EXPECT_FALSE(scmtest::CreateDemandService("echo one", scmtest::RoleCommandLine("EchoService")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));

    Handle service = OpenWith("ECHO ONE", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(service);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_NEVER_STARTED));
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));

    LPCSTR arguments[] = {"alpha", "beta gamma"};
    ASSERT_TRUE(StartServiceA(service, 2, arguments)) << GetLastError();
    ASSERT_TRUE(scmtest::WaitForState("Echo One", SERVICE_RUNNING));
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("Echo One.args")),
              "Echo One|alpha|beta gamma\n");
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("controls")), "4\n1\n");

    ASSERT_TRUE(DeleteService(service));
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_FALSE(OpenWith("Echo One", SERVICE_QUERY_STATUS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST(ScmLifecycle, RunningServiceMarkedForDeletionGoesWhenItStops) {
    ServiceMachine m;
    ASSERT_TRUE(scmtest::CreateDemandService("Doomed", scmtest::RoleCommandLine("EchoService")));
    Handle service = OpenWith("Doomed", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(scmtest::WaitForState("Doomed", SERVICE_RUNNING));
    ASSERT_TRUE(DeleteService(service));
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START,
                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_FALSE(scmtest::CreateDemandService("Doomed", scmtest::RoleCommandLine("EchoService")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_EQ(scmtest::StatusOf("Doomed").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_FALSE(OpenWith("Doomed", SERVICE_QUERY_STATUS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Doomed", 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST(ScmLifecycle, ConfigurationIsKeptInTheRegistryAndReadBack) {
    ServiceMachine m;
    std::string command = scmtest::RoleCommandLine("EchoService", {"--flag"});
    ASSERT_TRUE(scmtest::CreateDemandService("Base", command));
    ASSERT_TRUE(scmtest::CreateDemandService("Configured", command, "Base\0+Group\0", ".\\nobody"));
    Handle service = OpenWith("configured", SERVICE_QUERY_CONFIG);
    DWORD needed = 0;
    EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(std::string(config->lpBinaryPathName), command);
    EXPECT_EQ(std::string(config->lpDependencies, 12), std::string("Base\0+Group\0\0", 12));
    EXPECT_EQ(std::string(config->lpServiceStartName), ".\\nobody");
    EXPECT_EQ(std::string(config->lpDisplayName), "Configured");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Base", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    char text[512];
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(
        RegQueryValueExA(key, "ObjectName", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::string(text), "LocalSystem");
    RegCloseKey(key);
}

TEST(ScmLifecycle, ChangedLogonAndDisplayNameAreCheckedAndKept) {
    ServiceMachine m;
    ASSERT_TRUE(scmtest::CreateDemandService("First", scmtest::RoleCommandLine("EchoService")));
    ASSERT_TRUE(scmtest::CreateDemandService("Second", scmtest::RoleCommandLine("EchoService")));
    Handle service = OpenWith("Second", SERVICE_ALL_ACCESS);
    EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, "First"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DUPLICATE_SERVICE_NAME));
    ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                     SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, "First\0",
                                     ".\\nobody", "secret-password", "Second"));
    Handle first = OpenWith("First", SERVICE_ALL_ACCESS);
    EXPECT_FALSE(ChangeServiceConfigA(first, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, "Second\0",
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CIRCULAR_DEPENDENCY));
    char buffer[8192];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigA(service, config, sizeof buffer, &needed));
    EXPECT_EQ(std::string(config->lpServiceStartName), ".\\nobody");
    EXPECT_EQ(std::string(config->lpDependencies), "First");
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    // The password was never sent anywhere the machine keeps things.
    for (const char* file : {"registry/machine.hive", "scm/state", "scm/daemon.log"})
        EXPECT_EQ(w32test::ReadHostFile(m.machine.Prefix() + "/" + file).find("secret-password"),
                  std::string::npos)
            << file;
}

} // namespace
