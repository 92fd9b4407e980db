// Services on a machine with its own network: a service of the manager, a process that another
// process of the machine started and the test's own sockets share the machine's 127.0.0.1, and
// two machines run a service on the same port at once.
#include <windows.h>
#include <winsock.h>

#include "scm_testing.h"

#include "host/machinenetwork.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using scmtest::Handle;

const char kOwn[] = "network = own\n";
const u_short kDatabasePort = 3306;

// What a greeter says to each caller: who it runs as and on which network.
std::string Greeting(unsigned uid, unsigned long long network) {
    return "uid " + std::to_string(uid) + " network " + std::to_string(network) + "\n";
}

sockaddr_in Loopback(u_short port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

// Through Winsock: what the listener on 127.0.0.1:port of the current machine says; empty when
// none answers.
std::string CallLoopback(u_short port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return "";
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    std::string text;
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
        char buf[256];
        int n;
        while ((n = recv(s, buf, sizeof buf, 0)) > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    closesocket(s);
    WSACleanup();
    return text;
}

SERVICE_STATUS_HANDLE greeterHandle = nullptr;
u_short greeterPort = 0; // from the service's command line

void ReportGreeter(DWORD state, DWORD specificCode = 0) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = specificCode ? ERROR_SERVICE_SPECIFIC_ERROR : 0;
    status.dwServiceSpecificExitCode = specificCode;
    SetServiceStatus(greeterHandle, &status);
}

void WINAPI GreeterControl(DWORD control) {
    if (control == SERVICE_CONTROL_STOP)
        ReportGreeter(SERVICE_STOPPED);
}

// Listens on the port of its command line, and runs only once it does; a port it cannot take is
// its exit code's Winsock error.
void WINAPI GreeterMain(DWORD, LPSTR* arguments) {
    greeterHandle = RegisterServiceCtrlHandlerA(arguments[0], GreeterControl);
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(greeterPort);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        ReportGreeter(SERVICE_STOPPED, static_cast<DWORD>(WSAGetLastError()));
        return;
    }
    std::thread([listener] {
        const std::string greeting = Greeting(getuid(), host::CurrentNetworkInode());
        for (;;) {
            SOCKET caller = accept(listener, nullptr, nullptr);
            send(caller, greeting.data(), static_cast<int>(greeting.size()), 0);
            closesocket(caller);
        }
    }).detach();
    ReportGreeter(SERVICE_RUNNING);
}

W32_CHILD_ROLE(GreeterService) {
    greeterPort = static_cast<u_short>(std::atoi(args.at(0).c_str()));
    char name[] = "Greeter";
    SERVICE_TABLE_ENTRYA table[] = {{name, GreeterMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

// Calls the port of its argument on 127.0.0.1 and prints what it heard.
W32_CHILD_ROLE(CallerProcess) {
    std::string heard = CallLoopback(static_cast<u_short>(std::atoi(args.at(0).c_str())));
    std::fputs(heard.c_str(), stdout);
    return heard.empty() ? 1 : 0;
}

// A process of the machine that starts CallerProcess with CreateProcessA, its output into a
// file of drive C:, and ends with its exit code.
W32_CHILD_ROLE(LauncherProcess) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA("C:\\heard.txt", GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    std::string line = scmtest::RoleCommandLine("CallerProcess", {args.at(0)});
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started))
        return 100;
    CloseHandle(out);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 101;
    GetExitCodeProcess(started.hProcess, &code);
    return static_cast<int>(code);
}

// What CallerProcess, started by the test on the current machine, heard.
std::string HeardByAProcessOfTheMachine(u_short port) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return w32test::RunProgram(path, {"--w32-role=CallerProcess", std::to_string(port)}).out;
}

// Starts the greeter as LocalSystem, or as the local account of the host user named.
bool StartGreeter(const char* user, u_short port) {
    std::string account = user ? std::string(".\\") + user : "";
    if (user && !scmtest::AllowServiceLogon(user))
        return false;
    std::string line = scmtest::RoleCommandLine("GreeterService", {std::to_string(port)});
    if (!scmtest::CreateDemandService("Greeter", line, nullptr, user ? account.c_str() : nullptr))
        return false;
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, "Greeter", SERVICE_START);
    return StartServiceA(service, 0, nullptr) && scmtest::WaitForState("Greeter", SERVICE_RUNNING);
}

// A service listens on the machine's database port, as its own account's host user; a process
// that a process of the machine started with CreateProcessA, and the test's own Winsock, reach
// it there, on a network that is not the host's.
TEST(ServiceNetwork, AServiceAndTheProcessesOfItsMachineShareItsLoopback) {
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    struct Case {
        const char* user; // none: LocalSystem
        unsigned uid;
    } cases[] = {{nullptr, 0}, {"nobody", static_cast<unsigned>(nobody->pw_uid)}};
    for (const auto& c : cases) {
        const char* account = c.user ? c.user : "LocalSystem";
        w32test::TestMachine machine(kOwn);
        ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // a machine that every user can use
        scmtest::Daemon daemon;
        ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
        ASSERT_TRUE(StartGreeter(c.user, kDatabasePort))
            << account << ": " << scmtest::StatusOf("Greeter").dwServiceSpecificExitCode;
        const unsigned long long own = host::MachineNetworkInode(machine.Prefix());
        ASSERT_NE(own, 0u);
        EXPECT_NE(own, host::CurrentNetworkInode()) << "the test's thread stays on the host's";
        const std::string expected = Greeting(c.uid, own);

        EXPECT_EQ(w32test::RunChild("LauncherProcess", {std::to_string(kDatabasePort)}), 0)
            << account;
        EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("heard.txt")), expected) << account;
        EXPECT_EQ(CallLoopback(kDatabasePort), expected) << account;
    }
}

// Each machine's manager runs its service on the same port, and each caller reaches the one of
// its own machine.
TEST(ServiceNetwork, TwoMachinesRunTheirServicesOnTheSamePortAtOnce) {
    w32test::TestMachine first(kOwn);
    scmtest::Daemon firstDaemon;
    ASSERT_TRUE(StartGreeter(nullptr, kDatabasePort));
    w32test::TestMachine second(kOwn); // the current machine from here on
    scmtest::Daemon secondDaemon;
    ASSERT_TRUE(StartGreeter(nullptr, kDatabasePort))
        << scmtest::StatusOf("Greeter").dwServiceSpecificExitCode;

    const unsigned long long firstNetwork = host::MachineNetworkInode(first.Prefix());
    const unsigned long long secondNetwork = host::MachineNetworkInode(second.Prefix());
    EXPECT_NE(firstNetwork, secondNetwork);
    EXPECT_EQ(CallLoopback(kDatabasePort), Greeting(0, secondNetwork));
    EXPECT_EQ(HeardByAProcessOfTheMachine(kDatabasePort), Greeting(0, secondNetwork));
    setenv("W32_PREFIX", first.Prefix().c_str(), 1);
    EXPECT_EQ(CallLoopback(kDatabasePort), Greeting(0, firstNetwork));
    EXPECT_EQ(HeardByAProcessOfTheMachine(kDatabasePort), Greeting(0, firstNetwork));
    EXPECT_EQ(scmtest::StatusOf("Greeter").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING))
        << "the first machine's manager answers the test there";
    setenv("W32_PREFIX", second.Prefix().c_str(), 1);
}

} // namespace
