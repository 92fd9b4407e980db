// machine.conf: values the machine refuses, with their message, and what the machine then does.
#include <windows.h>

#include "host/clock.h"
#include "host/machine.h"
#include "testmachine.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadLog(const std::string& prefix) {
    std::ifstream in(prefix + "/logs/machine.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kClockRange = "the clock speed must be a number from 0.01 to 1000000";

TEST(MachineConfig, ClockValuesOutsideTheRangeAreRefusedAndKeepTheSpeedBefore) {
    struct Case {
        const char* value;
        const char* message; // empty: taken
        double speed;        // the speed afterwards, from 1
    } cases[] = {
        {"inf", "line 1: clock = inf is refused: ", 1},
        {"-inf", "line 1: clock = -inf is refused: ", 1},
        {"1e300", "line 1: clock = 1e300 is refused: ", 1},
        {"1e400", "line 1: clock = 1e400 is refused: ", 1},
        {"0", "line 1: clock = 0 is refused: ", 1},
        {"-5", "line 1: clock = -5 is refused: ", 1},
        {"nan", "line 1: clock = nan is refused: ", 1},
        {"0.001", "line 1: clock = 0.001 is refused: ", 1},
        {"1000000.5", "line 1: clock = 1000000.5 is refused: ", 1},
        {"10000000", "line 1: clock = 10000000 is refused: ", 1},
        {"0x10", "line 1: clock = 0x10 is refused: ", 1},
        {"100x", "line 1: clock = 100x is refused: ", 1},
        {"fast", "line 1: clock = fast is refused: ", 1},
        {"", "line 1: clock =  is refused: ", 1},
        {"1,5", "line 1: clock = 1,5 is refused: ", 1},
        {".", "line 1: clock = . is refused: ", 1},
        {"1e", "line 1: clock = 1e is refused: ", 1},
        {"1.2.3", "line 1: clock = 1.2.3 is refused: ", 1},
        {"1e-400", "line 1: clock = 1e-400 is refused: ", 1},
        {"-0", "line 1: clock = -0 is refused: ", 1},
        {".5", "", 0.5},
        {"5.", "", 5},
        {"1.5e-1", "", 0.15},
        {"2E+3", "", 2000},
        {"000100.000", "", 100},
        {"100000000000000000000e-18", "", 100},
        {"0.0100000000000000000000001", "", 0.01},
        {"0.01", "", 0.01},
        {"1000000", "", 1000000},
        {"100", "", 100},
        {"+2.5", "", 2.5},
        {"1e2", "", 100},
    };
    for (const auto& c : cases) {
        host::MachineConfig m;
        std::vector<std::string> problems;
        host::ParseMachineConfig(std::string("clock = ") + c.value + "\n", m, problems);
        EXPECT_DOUBLE_EQ(m.clockSpeed, c.speed) << c.value;
        if (*c.message == 0) {
            EXPECT_TRUE(problems.empty()) << c.value << ": " << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.value;
        EXPECT_EQ(problems[0], std::string("machine.conf ") + c.message + kClockRange +
                                   "; the clock keeps speed 1")
            << c.value;
    }
}

TEST(MachineConfig, ARefusedLineNamesItsLineAndLeavesTheSettingsBeforeIt) {
    host::MachineConfig m;
    std::vector<std::string> problems;
    host::ParseMachineConfig("# a test machine\nclock = 20\nversion = 98\nopener = none\n"
                             "clock = 1e300\nversion = vista\nclock = \x1b[2J\n",
                             m, problems);
    EXPECT_DOUBLE_EQ(m.clockSpeed, 20);
    EXPECT_EQ(m.platformId, 1u); // still Windows 98
    EXPECT_EQ(m.minorVersion, 10u);
    std::vector<std::string> expected = {
        std::string("machine.conf line 5: clock = 1e300 is refused: ") + kClockRange +
            "; the clock keeps speed 20",
        "machine.conf line 6: version = vista is refused: the version must be one of xp, 2000, "
        "nt4, me, 98, 95; the machine stays 98",
        std::string("machine.conf line 7: clock = \x1b[2J is refused: ") + kClockRange +
            "; the clock keeps speed 20",
    };
    EXPECT_EQ(problems, expected);
}

// The refusal reaches the process's standard error and the machine's log, each on one line,
// and the machine's clock then runs at real time instead of freezing or racing.
TEST(MachineConfig, ARefusedClockIsReportedAndTheMachineRunsAtRealTime) {
    for (const char* value : {"inf", "0", "nan", "1e300", "-5"}) {
        w32test::TestMachine machine;
        testing::internal::CaptureStderr();
        machine.Configure(std::string("clock = ") + value + "\r\nclock = 3\x07\n");
        double speed = host::Machine().clockSpeed;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_DOUBLE_EQ(speed, 1) << value;
        std::string first = std::string("machine.conf line 1: clock = ") + value +
                            " is refused: " + kClockRange + "; the clock keeps speed 1";
        std::string second = std::string("machine.conf line 2: clock = 3\\x07 is refused: ") +
                             kClockRange + "; the clock keeps speed 1";
        EXPECT_EQ(err, "w32: " + first + "\nw32: " + second + "\n") << value;
        std::string log = ReadLog(machine.Prefix());
        EXPECT_NE(log.find("[" + std::to_string(getpid()) + "]: " + first + "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(second + "\n"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

        DWORD before = GetTickCount();
        Sleep(100);
        DWORD elapsed = GetTickCount() - before;
        EXPECT_GE(elapsed, 90u) << value;
        EXPECT_LT(elapsed, 2000u) << value;
    }
}

TEST(MachineConfig, TheMachineLogStopsGrowingAtItsBound) {
    w32test::TestMachine machine;
    const size_t bound = size_t(1) << 20;
    host::WriteMachineLog("first\nsecond");
    std::string log = ReadLog(machine.Prefix());
    EXPECT_NE(log.find("]: first\\nsecond\n"), std::string::npos) << log;
    std::ofstream(machine.Prefix() + "/logs/machine.log", std::ios::binary | std::ios::app)
        << std::string(bound - 1 - log.size(), 'x');
    host::WriteMachineLog("the last line");
    EXPECT_GT(ReadLog(machine.Prefix()).size(), bound);
    size_t full = ReadLog(machine.Prefix()).size();
    host::WriteMachineLog("one line too many");
    EXPECT_EQ(ReadLog(machine.Prefix()).size(), full);
}

} // namespace
