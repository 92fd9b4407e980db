// VornatServer's whole life on an installation: the database, the Java server in its own process,
// the events, the stop.
#include "installation.h"

#include "user32/messagebox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using servertest::Installation;

namespace {

// Limits on waits that only a fault should reach; a loaded host starting databases for many
// tests at once needs far less, and the waits end as soon as their condition holds.
const int startLimitMs = 40000;
const char* const fastClock = "clock = 100\n";
// Where the Java server's own answer to the Ctrl+C is checked: the pause that gives it time
// to stop lasts half a real second, which a loaded host needs.
const char* const stopClock = "clock = 4\n";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits for "VornatRunningEvent", failing the test when the server ends first.
::testing::AssertionResult ReachesRunning(Installation& installation, int pid) {
    bool running = w32test::WaitUntil(
        [&] {
            return servertest::EventExists("VornatRunningEvent") ||
                   installation.WaitForExit(pid, 0) != -1;
        },
        startLimitMs);
    if (running && servertest::EventExists("VornatRunningEvent"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no VornatRunningEvent; exit " << installation.WaitForExit(pid, 0) << "; log:\n"
           << installation.LogText();
}

// Names of the server's child processes.
std::vector<std::string> ChildNames(int pid) {
    std::vector<std::string> names;
    for (int child : servertest::ChildProcesses(pid))
        names.push_back(servertest::ProcessName(child));
    return names;
}

// A listening socket on 127.0.0.1 at a port.
class Listener {
  public:
    explicit Listener(int port) : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
        int yes = 1;
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(socket_, 8) == 0;
    }
    ~Listener() { close(socket_); }
    bool Listening() const { return listening_; }
    // Accepts one connection and closes it at once; false when none came in time.
    bool AcceptOne(int limitMs) {
        pollfd wait = {socket_, POLLIN, 0};
        if (poll(&wait, 1, limitMs) != 1)
            return false;
        int connection = accept(socket_, nullptr, nullptr);
        if (connection < 0)
            return false;
        close(connection);
        return true;
    }

  private:
    int socket_;
    bool listening_ = false;
};

} // namespace

TEST(ServerLifecycle, MySQLAndTheJavaServerRunInsideUntilTheShutdownEvent) {
    Installation installation(stopClock, {"--database", "mysql"});
    int pid = installation.Start("/silent");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ReachesRunning(installation, pid));
    EXPECT_TRUE(servertest::EventExists("VornatShutdownEvent"));

    // mysqld answers on its port and is the server's own child.
    ASSERT_TRUE(w32test::WaitUntil(
        [&] { return Installation::PortAnswers(installation.DatabasePort()); }, startLimitMs))
        << "port " << installation.DatabasePort();
    std::vector<int> databases = installation.DatabaseServers();
    ASSERT_EQ(databases.size(), 1u);
    EXPECT_EQ(servertest::ChildProcesses(pid), databases);

    // The Java server runs in this process: the JVM library is mapped, and no java was started.
    EXPECT_TRUE(servertest::ProcessMapsLibrary(pid, "libjvm.so"));
    for (const std::string& name : ChildNames(pid))
        EXPECT_NE(name, "java");
    std::string log = installation.LogText();
    EXPECT_TRUE(Contains(log, "[Server] Starting JBoss (MX MicroKernel)...")) << log;
    EXPECT_TRUE(Contains(log, "[Server] Start arguments: null")) << log;

    // A GUI program has no console: its Ctrl+C reaches no handler, and the Java server ends
    // with the process after the pause.
    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(pid, startLimitMs), 0);
    EXPECT_FALSE(Contains(installation.LogText(), "Ctrl+C received")) << installation.LogText();
    EXPECT_TRUE(
        w32test::WaitUntil([&] { return installation.DatabaseServers().empty(); }, startLimitMs))
        << "mysqld is left running";
    EXPECT_FALSE(Installation::PortAnswers(installation.DatabasePort()));
    EXPECT_FALSE(servertest::EventExists("VornatShutdownEvent"));
    EXPECT_FALSE(servertest::EventExists("VornatRunningEvent"));
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
}

// A VornatServer killed outright leaves its MariaDB running. The next start's mysqld must fail
// at once beside it rather than wait to take over, so that the next clean stop, whose
// mysqladmin reaches the server on the port, leaves no database server behind.
TEST(ServerLifecycle, AServerKilledOutrightLeavesNoDatabaseAfterTheNextStartAndStop) {
    Installation installation(stopClock, {"--database", "mysql"});
    int killed = installation.Start("/silent");
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(ReachesRunning(installation, killed));
    ASSERT_TRUE(w32test::WaitUntil(
        [&] { return Installation::PortAnswers(installation.DatabasePort()); }, startLimitMs));
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    EXPECT_NE(installation.WaitForExit(killed, startLimitMs), -1);
    ASSERT_EQ(installation.DatabaseServers().size(), 1u) << "the killed server's MariaDB";

    int next = installation.Start("/silent");
    ASSERT_TRUE(ReachesRunning(installation, next));
    EXPECT_EQ(installation.DatabaseServers().size(), 1u) << "a second MariaDB runs";
    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(next, startLimitMs), 0);
    EXPECT_TRUE(
        w32test::WaitUntil([&] { return installation.DatabaseServers().empty(); }, startLimitMs))
        << "a database server was left running";
}

// The JVM keeps its own Ctrl+C handling, but a program without a console never reaches it:
// the stop waits its whole pause, stops the database and ends with 0, and no Java shutdown
// hook runs. On a clock at half speed that pause lasts a real second. The database programs
// only note that they ran, and the test answers on the database port, so that the start does
// not wait for a real server.
TEST(ServerLifecycle, TheJvmGetsNoCtrlCAndTheStopWaitsItsPauseBeforeTheDatabaseStop) {
    const int pauseMs = 1000;
    Installation installation("clock = 2\n", {"--database", "mysql", "--mode", "jvm-signals"});
    std::string started = installation.PlaceRecorder("mysql/bin/mysqld");
    std::string stopped = installation.PlaceRecorder("mysql/bin/mysqladmin");
    Listener database(installation.DatabasePort());
    ASSERT_TRUE(database.Listening());
    int pid = installation.Start("/silent");
    ASSERT_TRUE(ReachesRunning(installation, pid));
    EXPECT_EQ(w32test::ReadHostFile(started), "run --standalone\n");

    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(pid, startLimitMs), 0);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    EXPECT_GE(took.count(), pauseMs) << "the process ended before its pause";
    EXPECT_FALSE(Contains(installation.LogText(), "Shutdown hook ran")) << installation.LogText();
    EXPECT_TRUE(w32test::WaitUntil(
        [&] { return w32test::ReadHostFile(stopped) == "run shutdown\n"; }, startLimitMs))
        << "mysqladmin: " << w32test::ReadHostFile(stopped);
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
}

// A Java server that ends the process itself, from main, ends it with its own code and nothing
// to report. The JVM ends the process without the program's own exit, so, as on Windows, no
// stop of the program runs after it.
TEST(ServerLifecycle, TheJavaServerEndingTheProcessItselfEndsItWithItsCode) {
    Installation installation(fastClock, {"--database", "mysql", "--mode", "exit:3"});
    std::string started = installation.PlaceRecorder("mysql/bin/mysqld");
    Listener database(installation.DatabasePort());
    ASSERT_TRUE(database.Listening());
    int pid = installation.Start("/silent");
    EXPECT_EQ(installation.WaitForExit(pid, startLimitMs), 3) << installation.LogText();
    EXPECT_TRUE(Contains(installation.LogText(), "Exiting from main with code 3"));
    EXPECT_EQ(w32test::ReadHostFile(started), "run --standalone\n");
    EXPECT_FALSE(servertest::EventExists("VornatShutdownEvent"));
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
}

// A start that fails right after mysqld was started must not leave the database
// server running: the stop waits for it to listen before mysqladmin asks it to end.
TEST(ServerLifecycle, AFailureJustAfterTheDatabaseStartLeavesNoDatabaseRunning) {
    Installation installation("clock = 1\n", {"--database", "mysql"});
    installation.SetSetting("JVMDLL", "C:\\Vornat\\jre\\bin\\server\\jvm.dll");
    int pid = installation.Start("/silent");
    EXPECT_EQ(installation.WaitForExit(pid, startLimitMs), 0) << installation.LogText();
    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Exception: LoadLibrary() failed, errorcode 126\r\n");
    EXPECT_TRUE(
        w32test::WaitUntil([&] { return installation.DatabaseServers().empty(); }, startLimitMs))
        << "a database server was left running";
}

TEST(ServerLifecycle, ASecondInstanceIsRefusedAndTheFirstRunsOn) {
    Installation installation(fastClock, {"--database", "postgresql"});
    int first = installation.Start("/silent");
    ASSERT_TRUE(ReachesRunning(installation, first));
    ASSERT_TRUE(w32test::WaitUntil([&] { return Contains(installation.LogText(), "Started in"); }));
    std::string logBefore = installation.LogText();

    int second = installation.Start("");
    EXPECT_EQ(installation.WaitForExit(second, startLimitMs), 1);
    std::vector<msgbox::MessageBoxRecord> boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].process, second);
    EXPECT_EQ(boxes[0].caption, "Vornat");
    EXPECT_EQ(boxes[0].text, "Vornat is already running or starting up.");
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    EXPECT_EQ(boxes[0].icon, "none");

    // The first instance is untouched: still running, its events and its log as they were.
    EXPECT_EQ(installation.WaitForExit(first, 0), -1);
    EXPECT_TRUE(servertest::EventExists("VornatRunningEvent"));
    EXPECT_EQ(installation.LogText().compare(0, logBefore.size(), logBefore), 0);
    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(first, startLimitMs), 0);
}

// Another user's start cannot even open root's shutdown event. It must not run on without one:
// it would start a second server and, at its end, stop root's database.
TEST(ServerLifecycle, AnotherUsersStartIsRefusedAndLeavesTheRunningServerAndItsDatabase) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start the server as another user";
    Installation installation(fastClock, {"--database", "mysql"});
    chmod(installation.Prefix().c_str(), 0755);
    std::string started = installation.PlaceRecorder("mysql/bin/mysqld");
    std::string stopped = installation.PlaceRecorder("mysql/bin/mysqladmin");
    Listener database(installation.DatabasePort());
    ASSERT_TRUE(database.Listening());
    int first = installation.Start("/silent");
    ASSERT_TRUE(ReachesRunning(installation, first));

    w32test::ProgramRun other = w32test::RunProgram(installation.HostPath("bin/VornatServer"),
                                                    {"/silent"}, "", /*unprivileged=*/true);
    EXPECT_EQ(other.code, 1) << other.out << other.err;
    EXPECT_EQ(w32test::ReadHostFile(started), "run --standalone\n") << "a second database start";
    EXPECT_EQ(w32test::ReadHostFile(stopped), "") << "root's database was stopped";
    EXPECT_EQ(installation.WaitForExit(first, 0), -1);
    EXPECT_TRUE(servertest::EventExists("VornatRunningEvent"));

    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(first, startLimitMs), 0);
}

TEST(ServerLifecycle, WithPostgreSQLNoDatabaseProcessIsStartedButThePortIsAwaited) {
    Installation installation(fastClock, {"--database", "postgresql"});
    // Programs that would note any database start or stop, wherever it could be looked for.
    std::vector<std::string> records;
    for (const char* program :
         {"pgsql/bin/mysqld", "pgsql/bin/mysqladmin", "bin/mysqld", "bin/mysqladmin"})
        records.push_back(installation.PlaceRecorder(program));
    Listener database(installation.DatabasePort());
    ASSERT_TRUE(database.Listening());

    int pid = installation.Start("/silent");
    ASSERT_TRUE(database.AcceptOne(startLimitMs)) << "the database port was not probed";
    // The probe comes before the Java server's start.
    EXPECT_FALSE(Contains(installation.LogText(), "Starting JBoss")) << installation.LogText();
    ASSERT_TRUE(ReachesRunning(installation, pid));
    EXPECT_TRUE(ChildNames(pid).empty());

    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(pid, startLimitMs), 0);
    usleep(200 * 1000); // a stop program started at the very end would have written by now
    for (const std::string& record : records)
        EXPECT_EQ(w32test::ReadHostFile(record), "") << record;
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
}

// The launcher form of the Java runner, seen from inside the JVM by the probe class.
struct LauncherFormCase {
    const char* name;
    const char* rmiServer;
    std::vector<std::string> extraOptions; // after the class path option
};

void PrintTo(const LauncherFormCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerLauncherForm : public ::testing::TestWithParam<LauncherFormCase> {};

TEST_P(ServerLauncherForm, OptionsAndTheNullArrayReachMainInTheServersOwnProcess) {
    const LauncherFormCase& c = GetParam();
    Installation installation(fastClock, {"--database", "postgresql", "--rmi-server", c.rmiServer});
    installation.SetSetting("ClassPath", servertest::ProbeJar());
    installation.SetSetting("ClassName", "vornatprobe/Probe");
    int pid = installation.Start("/silent");
    ASSERT_TRUE(ReachesRunning(installation, pid));
    std::string log = installation.LogText();

    EXPECT_EQ(servertest::ProbeValue(log, "pid"), std::to_string(pid)) << log;
    EXPECT_EQ(servertest::ProbeValue(log, "args"), "null");
    // The class path option is the first; the JVM lists every option but that one.
    EXPECT_EQ(servertest::ProbeValue(log, "class path"), servertest::ProbeJar());
    EXPECT_EQ(servertest::ProbeValues(log, "option"), c.extraOptions) << log;

    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(pid, startLimitMs), 0);
}

INSTANTIATE_TEST_SUITE_P(JavaRunner, ServerLauncherForm,
                         ::testing::Values(LauncherFormCase{"EmptyRMIServer", "", {}},
                                           LauncherFormCase{"RMIServerSet",
                                                            "-Dvornat.probe.extra=1",
                                                            {"-Dvornat.probe.extra=1"}}),
                         [](const ::testing::TestParamInfo<LauncherFormCase>& info) {
                             return info.param.name;
                         });
