// A client's kept connection to the manager: reused across requests and handles, made again after
// the manager restarts, never shared by threads, forks or users; and the daemon's kept reading of
// the services database, which every change of the registry still reaches at once.
#include "scm_testing.h"

#include "advapi32/service_request.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using scmtest::Handle;

// The sockets this process holds, by inode.
std::set<std::string> OwnSockets() {
    std::set<std::string> sockets;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* e = fds ? readdir(fds) : nullptr) {
        char target[256];
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).compare(0, 7, "socket:") == 0)
            sockets.insert(std::string(target, static_cast<size_t>(n)));
    }
    if (fds)
        closedir(fds);
    return sockets;
}

DWORD StateOf(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

std::string DisplayNameOf(const std::string& name) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
    char buffer[8192];
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    if (!service || !QueryServiceConfigA(service, config, sizeof buffer, &needed))
        return "(error " + std::to_string(GetLastError()) + ")";
    return config->lpDisplayName;
}

// A machine whose manager runs the service Running and knows the stopped service Idle.
struct ServicesMachine {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    ServicesMachine() {
        chmod(machine.Prefix().c_str(), 0755); // a machine that every user can use
        scmtest::CreateDemandService("Running", scmtest::RoleCommandLine("EchoService"));
        scmtest::CreateDemandService("Idle", scmtest::RoleCommandLine("EchoService"));
        scmtest::StartNamed("Running");
        scmtest::WaitForState("Running", SERVICE_RUNNING);
    }
};

TEST(ScmKeptConnections, OneConnectionCarriesTheRequestsOfHandlesThatOutliveTheirManagerHandle) {
    ServicesMachine m;
    ASSERT_EQ(scmtest::StatusOf("Running").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    std::set<std::string> before = OwnSockets();
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, "Running", SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
    ASSERT_TRUE(service);
    // As on Windows, a service handle stays usable once its manager's handle is closed.
    ASSERT_TRUE(CloseServiceHandle(manager));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_RUNNING)) << "query " << i;
    EXPECT_EQ(DisplayNameOf("Running"), "Running");
    EXPECT_EQ(OwnSockets(), before) << "each request made a connection of its own";
}

// Processor time a process has used so far, user and system, in milliseconds.
long ProcessorMilliseconds(int pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return -1;
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const char* after = std::strrchr(text, ')'); // past the command, which may hold spaces
    unsigned long user = 0, system = 0;
    if (n == 0 || !after ||
        std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                    &system) != 2)
        return -1;
    return static_cast<long>((user + system) * 1000 /
                             static_cast<unsigned long>(sysconf(_SC_CLK_TCK)));
}

// Daemon and client look for the next message a moment before they sleep; once the requests
// stop, both sleep, and the daemon uses no processor while nobody asks.
TEST(ScmKeptConnections, ADaemonLeftIdleAfterABurstOfRequestsUsesNoProcessor) {
    ServicesMachine m;
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, "Running", SERVICE_QUERY_STATUS);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_RUNNING)) << "query " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    long before = ProcessorMilliseconds(m.daemon.Pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long used = ProcessorMilliseconds(m.daemon.Pid()) - before;
    EXPECT_LT(used, 50) << "milliseconds of processor in half a second of quiet";
    EXPECT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_RUNNING));
}

// How the manager went away between two calls of a client.
struct Restart {
    const char* what;
    std::function<bool(scmtest::Daemon&)> restart;
};

TEST(ScmKeptConnections, TheFirstCallAfterTheManagerRestartedConnectsAgain) {
    const Restart restarts[] = {
        {"killed and started again", [](scmtest::Daemon& d) { return d.Restart(); }},
        {"stopped and started by the w32 tool",
         [](scmtest::Daemon& d) {
             bool stopped = scmtest::RunTool({"machine", "stop"}).code == 0;
             d.Kill(); // reaps the stopped daemon
             return stopped && scmtest::RunTool({"machine", "start"}).code == 0;
         }},
    };
    for (const Restart& r : restarts) {
        ServicesMachine m;
        Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        Handle service = OpenServiceA(manager, "Running", SERVICE_QUERY_STATUS);
        ASSERT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_RUNNING)) << r.what;
        ASSERT_TRUE(r.restart(m.daemon)) << r.what;
        EXPECT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_RUNNING))
            << r.what << ": error " << GetLastError();
        Handle reopened = OpenServiceA(manager, "Idle", SERVICE_QUERY_STATUS);
        EXPECT_EQ(StateOf(reopened), static_cast<DWORD>(SERVICE_STOPPED)) << r.what;
        scmtest::RunTool({"machine", "stop"}); // the tool's daemon, when it started one
    }
}

TEST(ScmKeptConnections, AConnectionLeftIdlePastTheLimitIsDroppedQuietlyAndMadeAgain) {
    w32test::TestMachine machine("clock = 20\n"); // 30 s to the next request: the 5 s least
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Idle", scmtest::RoleCommandLine("EchoService")));
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, "Idle", SERVICE_QUERY_STATUS);
    ASSERT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_STOPPED));
    std::set<std::string> kept = OwnSockets();
    std::string logPath = machine.Prefix() + "/scm/daemon.log";
    size_t logged = w32test::ReadHostFile(logPath).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    EXPECT_EQ(StateOf(service), static_cast<DWORD>(SERVICE_STOPPED)) << GetLastError();
    EXPECT_NE(OwnSockets(), kept) << "the idle connection was not dropped";
    EXPECT_EQ(w32test::ReadHostFile(logPath).substr(logged).find("dropped"), std::string::npos);
}

TEST(ScmKeptConnections, ThreadsAskingAtOnceEachGetTheirOwnAnswer) {
    ServicesMachine m;
    const int kThreads = 16, kQueries = 150;
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle running = OpenServiceA(manager, "Running", SERVICE_QUERY_STATUS);
    Handle idle = OpenServiceA(manager, "Idle", SERVICE_QUERY_STATUS);
    std::set<std::string> before = OwnSockets();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Half ask about each service, so an answer that went to the wrong thread shows.
        SC_HANDLE service = t % 2 ? running : idle;
        DWORD expected = t % 2 ? SERVICE_RUNNING : SERVICE_STOPPED;
        threads.emplace_back([&, service, expected] {
            for (int i = 0; i < kQueries; ++i)
                wrong += StateOf(service) != expected;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(OwnSockets().size(), before.size() + 4) << "idle connections are not bounded";
}

TEST(ScmKeptConnections, AForkedChildAsksOnAConnectionOfItsOwn) {
    ServicesMachine m;
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle running = OpenServiceA(manager, "Running", SERVICE_QUERY_STATUS);
    Handle idle = OpenServiceA(manager, "Idle", SERVICE_QUERY_STATUS);
    ASSERT_EQ(StateOf(running), static_cast<DWORD>(SERVICE_RUNNING)); // a connection is kept
    const int kQueries = 300;
    pid_t child = fork();
    if (child == 0) {
        int wrong = 0;
        for (int i = 0; i < kQueries; ++i)
            wrong += StateOf(idle) != SERVICE_STOPPED;
        _exit(wrong ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int wrong = 0;
    for (int i = 0; i < kQueries; ++i)
        wrong += StateOf(running) != SERVICE_RUNNING;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(wrong, 0) << "the parent got answers meant for the child";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's answers were wrong";
}

// As root, then as nobody in the same process: a start claiming every right, on the connection
// that root's query left. 0 when the daemon judged it as nobody's.
W32_CHILD_ROLE(RootThenNobody) {
    if (scmtest::StatusOf("Idle").dwCurrentState != SERVICE_STOPPED)
        return 101;
    if (!w32test::BecomeNobody())
        return 100;
    advapi::MessageWriter start = advapi::RequestOf(advapi::ScmRequest::StartService);
    start.Text("Idle").Number(SERVICE_ALL_ACCESS).Texts({});
    advapi::MessageReader reply;
    DWORD error = advapi::AskManager(start, reply);
    return error == ERROR_ACCESS_DENIED ? 0 : 1;
}

TEST(ScmKeptConnections, TheCallersIdentityAndRightsAreThoseOfEachRequest) {
    ServicesMachine m;
    EXPECT_EQ(w32test::RunChild("RootThenNobody"), 0);
    EXPECT_EQ(scmtest::StatusOf("Idle").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    // A handle opened for the status only is refused a start on the same kept connection that
    // answers its queries.
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle reader = OpenServiceA(manager, "Idle", SERVICE_QUERY_STATUS);
    ASSERT_EQ(StateOf(reader), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(StartServiceA(reader, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(StateOf(reader), static_cast<DWORD>(SERVICE_STOPPED));
}

// Changes of the services database made around the daemon, straight in the registry.
W32_CHILD_ROLE(SetDisplayName) {
    std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\") + args.at(0);
    HKEY service = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &service) != 0)
        return 1;
    const std::string& name = args.at(1);
    LONG status = RegSetValueExA(service, "DisplayName", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(name.c_str()),
                                 static_cast<DWORD>(name.size() + 1));
    RegCloseKey(service);
    return status == ERROR_SUCCESS ? 0 : 2;
}

TEST(ScmKeptConnections, EveryChangeOfTheRegistryCountsAtTheNextRequest) {
    ServicesMachine m;
    const std::string key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";
    struct Change {
        const char* what;
        std::function<bool()> change;
        const char* shown;
    };
    const Change changes[] = {
        {"RegSetValueExA in another process",
         [] {
             return w32test::RunChild("SetDisplayName", {"Idle", "By another process"}) == 0;
         },
         "By another process"},
        {"w32 reg add",
         [&] {
             return scmtest::RunTool(
                        {"reg", "add", key + "Idle", "/v", "DisplayName", "/d", "By reg add", "/f"})
                        .code == 0;
         },
         "By reg add"},
        {"w32 sc config",
         [] {
             return scmtest::RunTool({"sc", "config", "Idle", "DisplayName=", "By sc"}).code == 0;
         },
         "By sc"},
        {"RegSetValueExA in this process",
         [] {
             HKEY service = nullptr;
             const char name[] = "By this process";
             bool done =
                 RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Idle", 0,
                               KEY_SET_VALUE, &service) == 0 &&
                 RegSetValueExA(service, "DisplayName", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(name), sizeof name) == 0;
             RegCloseKey(service);
             return done;
         },
         "By this process"},
    };
    for (const Change& c : changes) {
        ASSERT_NE(DisplayNameOf("Idle"), c.shown) << c.what; // read, and kept by the daemon
        ASSERT_TRUE(c.change()) << c.what;
        EXPECT_EQ(DisplayNameOf("Idle"), c.shown) << c.what;
    }

    // A service that the daemon found missing appears with its key, and goes with it.
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    EXPECT_FALSE(OpenServiceA(manager, "Planted", SERVICE_QUERY_STATUS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    ASSERT_EQ(scmtest::RunTool({"reg", "add", key + "Planted", "/v", "Type", "/t", "REG_DWORD",
                                "/d", "16", "/f"})
                  .code,
              0);
    Handle planted = OpenServiceA(manager, "Planted", SERVICE_QUERY_STATUS);
    EXPECT_EQ(StateOf(planted), static_cast<DWORD>(SERVICE_STOPPED));
    ASSERT_EQ(scmtest::RunTool({"reg", "delete", key + "Planted", "/f"}).code, 0);
    EXPECT_EQ(StateOf(planted), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));

    // The hive moves to a new registry directory: what the daemon watched holds it no more.
    std::string registry = m.machine.Prefix() + "/registry";
    ASSERT_EQ(rename(registry.c_str(), (registry + ".old").c_str()), 0);
    ASSERT_EQ(mkdir(registry.c_str(), 0755), 0);
    ASSERT_EQ(
        rename((registry + ".old/machine.hive").c_str(), (registry + "/machine.hive").c_str()), 0);
    EXPECT_EQ(DisplayNameOf("Idle"), "By this process");
    ASSERT_TRUE(changes[1].change());
    EXPECT_EQ(DisplayNameOf("Idle"), "By reg add");
}

} // namespace
