// VornatService's life as the service "Vornat Server": the start with its parameters, the wait for
// the start banner, the controls it answers, and the stop.
#include "service_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using servicetest::ServiceMachine;

namespace {

const int startLimitMs = 40000; // only a fault should reach it

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool AnnouncesStart(const std::string& log) {
    size_t banner = log.find("[Server] JBoss (MX MicroKernel)");
    return banner != std::string::npos && log.find("Started in", banner) != std::string::npos;
}

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

// When the start banner showed in the log and when the service first reported running, in real
// milliseconds after the start request (-1: never, within the limit).
struct StartTimes {
    long banner = -1;
    long running = -1;
    bool runningWithoutBanner = false; // running reported while the log had no banner
    DWORD lastState = 0;
};

StartTimes WatchStart(ServiceMachine& machine, std::chrono::steady_clock::time_point requested) {
    StartTimes times;
    while (MillisecondsSince(requested) < startLimitMs) {
        DWORD state = machine.Status().dwCurrentState;
        // Read after the query: a banner that made the report is in the log by now.
        bool banner = AnnouncesStart(machine.Installation().LogText());
        if (banner && times.banner < 0)
            times.banner = MillisecondsSince(requested);
        times.lastState = state;
        if (state != SERVICE_START_PENDING) {
            times.running = state == SERVICE_RUNNING ? MillisecondsSince(requested) : -1;
            times.runningWithoutBanner = state == SERVICE_RUNNING && !banner;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return times;
}

} // namespace

// Without the banner the start ends when the log has not changed for 5 s: a server that goes
// silent, or a log that cannot be read at all.
TEST(VornatServiceLifecycle, AQuietOrMissingLogEndsTheStartWithoutTheBanner) {
    struct Case {
        const char* what;
        std::vector<std::string> layoutOptions;
    } cases[] = {
        {"a server silent after its first lines", {"--mode", "quiet"}},
        {"a log that cannot be created", {"--log-file", "C:\\nowhere\\stdout.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceMachine machine("clock = 100\n", c.layoutOptions);
        ASSERT_TRUE(machine.ManagerRunning());
        ASSERT_EQ(machine.CreateVornatServer(), 0u);
        auto requested = std::chrono::steady_clock::now();
        ASSERT_EQ(machine.Start({}), 0u) << machine.ManagerLog();
        StartTimes times = WatchStart(machine, requested);
        EXPECT_EQ(times.lastState, static_cast<DWORD>(SERVICE_RUNNING)) << machine.ManagerLog();
        EXPECT_EQ(times.banner, -1);
        EXPECT_GT(machine.ServiceProcess(), 0);
    }
}

// A start that goes on writing keeps the service pending for as long as it writes: on a clock at
// 20 times real speed the quiet limit lasts a quarter of a real second, ten times the pause
// between the stand-in's lines.
TEST(VornatServiceLifecycle, ALogThatKeepsGrowingKeepsTheStartPending) {
    const int watchedMs = 2000; // 40 s of the machine's time: eight quiet limits
    ServiceMachine machine("clock = 20\n", {"--mode", "trickle:25"});
    ASSERT_TRUE(machine.ManagerRunning());
    ASSERT_EQ(machine.CreateVornatServer(), 0u);
    ASSERT_EQ(machine.Start({}), 0u) << machine.ManagerLog();
    auto lines = [&] {
        std::string log = machine.Installation().LogText();
        size_t count = 0;
        for (size_t at = log.find("Still deploying"); at != std::string::npos;
             at = log.find("Still deploying", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(w32test::WaitUntil([&] { return lines() > 0; }, startLimitMs))
        << machine.Installation().LogText() << machine.ManagerLog();
    size_t first = lines();
    auto watched = std::chrono::steady_clock::now();
    while (MillisecondsSince(watched) < watchedMs) {
        ASSERT_EQ(machine.Status().dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING))
            << "after " << MillisecondsSince(watched) << " ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(lines(), first + 20) << "the log did not keep growing";
}

// On a clock at twice real speed the 5 s quiet limit lasts two and a half real seconds, far
// longer than the pauses between the steps of the stand-in's slow start (four steps of half a
// second), however a loaded host delays the log: only the banner can end the start.
TEST(VornatServiceLifecycle, RunsTheJavaServerInsideUntilTheBannerAndStopsAtOnce) {
    ServiceMachine machine("clock = 2\n", {"--mode", "slow:2000"});
    ASSERT_TRUE(machine.ManagerRunning());
    ASSERT_EQ(machine.CreateVornatServer(), 0u);
    auto requested = std::chrono::steady_clock::now();
    ASSERT_EQ(machine.Start({"a", "b"}), 0u) << machine.ManagerLog();

    StartTimes times = WatchStart(machine, requested);
    ASSERT_EQ(times.lastState, static_cast<DWORD>(SERVICE_RUNNING))
        << machine.Installation().LogText() << machine.ManagerLog();
    EXPECT_FALSE(times.runningWithoutBanner) << machine.Installation().LogText();
    ASSERT_GE(times.banner, 0);
    EXPECT_GE(times.banner, 2000) << "the slow start was not slow";
    EXPECT_LT(times.running - times.banner, 500) << "running came long after the banner";

    // The Java server runs in the service's own process and got the start parameters.
    int pid = machine.ServiceProcess();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(servertest::ProcessMapsLibrary(pid, "libjvm.so"));
    for (int child : servertest::ChildProcesses(pid))
        EXPECT_NE(servertest::ProcessName(child), "java");
    std::string log = machine.Installation().LogText();
    EXPECT_TRUE(Contains(log, "Start arguments: [\"a\", \"b\"]")) << log;

    // A log-off (SIGHUP here) is answered as handled, ahead of the JVM: nothing ends.
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // real time, not the machine's
    EXPECT_TRUE(servertest::ProcessAlive(pid));
    EXPECT_EQ(machine.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(Contains(machine.Installation().LogText(), "Shutdown hook ran"));

    // An interrogation gets the last report and nothing new; a pause is not accepted.
    SERVICE_STATUS reported = machine.Status();
    EXPECT_EQ(reported.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
    SERVICE_STATUS answer = {};
    EXPECT_EQ(machine.Control(SERVICE_CONTROL_INTERROGATE, &answer), 0u);
    EXPECT_EQ(answer.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(answer.dwCheckPoint, reported.dwCheckPoint);
    EXPECT_EQ(answer.dwWin32ExitCode, 0u);
    EXPECT_EQ(machine.Control(SERVICE_CONTROL_PAUSE, &answer),
              static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(machine.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

    // A stop is answered with stopped at once, and the process ends with 0. A service has no
    // console: its Ctrl+C reaches no handler, so the Java server is not told and ends with the
    // process, without its own stop.
    servicetest::ExitWatch exits;
    auto stopAsked = std::chrono::steady_clock::now();
    SERVICE_STATUS stopped = {};
    ASSERT_EQ(machine.Control(SERVICE_CONTROL_STOP, &stopped), 0u);
    EXPECT_EQ(stopped.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_LT(MillisecondsSince(stopAsked), 500);
    EXPECT_EQ(exits.WaitForExit(pid, 5000), 0) << "-1: no end seen (the process events need root)";
    SERVICE_STATUS after = machine.Status();
    EXPECT_EQ(after.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(after.dwWin32ExitCode, 0u);
    EXPECT_EQ(after.dwServiceSpecificExitCode, 0u);
    log = machine.Installation().LogText();
    EXPECT_FALSE(Contains(log, "Ctrl+C received")) << log;
    EXPECT_FALSE(Contains(log, "Shutdown hook ran")) << log;
}
