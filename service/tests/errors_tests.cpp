// VornatService's failures: the one line of its error file, its exit code when run by hand, and
// the stopped status with the failure's code when the service cannot start.
#include "service_machine.h"

#include <gtest/gtest.h>

#include <cstdio>

using servicetest::ErrorLine;
using servicetest::ServiceMachine;

namespace {

const char* const fastClock = "clock = 100\n";
const int exitLimitMs = 40000;  // only a fault should reach it
const int failedExitCode = 255; // -1, as a host exit status holds it

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The code of an error file line "Exception: <text>, errorcode <code>\r\n" with that text.
bool CodeOfLine(const std::string& line, const std::string& text, long* code) {
    std::string head = "Exception: " + text + ", errorcode ";
    if (line.compare(0, head.size(), head) != 0)
        return false;
    char* end = nullptr;
    *code = std::strtol(line.c_str() + head.size(), &end, 10);
    return std::string(end) == "\r\n";
}

} // namespace

// Started from a command line, the program fails to reach the dispatcher and says so in the
// error file, or in C:\JavaServiceErrorDump.txt while it has no ErrorFile to write.
TEST(VornatServiceErrors, RunByHandTheProgramWritesOneLineAndExitsWithMinusOne) {
    ServiceMachine machine(fastClock);
    ASSERT_TRUE(machine.ManagerRunning()); // a manager runs, but it did not start the program

    EXPECT_EQ(machine.RunByHand(), failedExitCode);
    EXPECT_EQ(machine.ErrorFileText(), ErrorLine("StartServiceCtrlDispatcher", 1063));
    EXPECT_EQ(machine.DefaultErrorFileText(), "");

    machine.Installation().SetSetting("ErrorFile", "");
    EXPECT_EQ(machine.RunByHand(), failedExitCode);
    EXPECT_EQ(machine.DefaultErrorFileText(), ErrorLine("StartServiceCtrlDispatcher", 1063));

    // A failure before ErrorFile was read, with a valid ErrorFile in the registry.
    machine.Installation().SetSetting("ErrorFile", "C:\\Vornat\\bin\\serviceerror.txt");
    machine.Installation().DeleteSetting("LogFile");
    EXPECT_EQ(machine.RunByHand(), failedExitCode);
    EXPECT_EQ(machine.DefaultErrorFileText(), ErrorLine("RegQueryValueEx: LogFile", 2));
}

// The error file is made anew for every failure: only the last one's line stays.
TEST(VornatServiceErrors, TwoFailuresInARowLeaveOnlyTheLastLine) {
    ServiceMachine machine(fastClock);
    machine.Installation().DeleteSetting("ClassName");
    EXPECT_EQ(machine.RunByHand(), failedExitCode);
    EXPECT_EQ(machine.ErrorFileText(), ErrorLine("RegQueryValueEx: ClassName", 2));

    machine.Installation().SetSetting("ClassName", "org/jboss/Main");
    EXPECT_EQ(machine.RunByHand(), failedExitCode);
    EXPECT_EQ(machine.ErrorFileText(), ErrorLine("StartServiceCtrlDispatcher", 1063));
}

// A start that fails inside the service: its line in the error file, then stopped with the
// line's code as both exit codes (a negative one as its two's complement).
TEST(VornatServiceErrors, AFailedStartStopsTheServiceWithTheCodeOfItsLine) {
    struct Case {
        const char* text;
        std::vector<std::string> layoutOptions;
        bool anyCode; // the last-error value of the moment, or -1
        long code;
        const char* logExcerpt;
    } cases[] = {
        {"LoadLibrary() failed", {"--jvm", "C:\\nowhere\\libjvm.so"}, false, 126, nullptr},
        {"JNIEnv::FindClass() failed", {"--class-name", "org.jboss.Main"}, false, -1, nullptr},
        {"JBoss threw an exception",
         {"--mode", "throw"},
         true,
         0,
         "java.lang.IllegalStateException: Stand-in server told to fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServiceMachine machine(fastClock, c.layoutOptions);
        ASSERT_TRUE(machine.ManagerRunning());
        ASSERT_EQ(machine.CreateVornatServer(), 0u);
        ASSERT_EQ(machine.Start({"a"}), 0u) << machine.ManagerLog();
        ASSERT_TRUE(machine.WaitForState(SERVICE_STOPPED, exitLimitMs)) << machine.ManagerLog();

        std::string line = machine.ErrorFileText();
        long code = 0;
        ASSERT_TRUE(CodeOfLine(line, c.text, &code)) << line;
        if (!c.anyCode) {
            EXPECT_EQ(code, c.code) << line;
        }
        SERVICE_STATUS status = machine.Status();
        EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(code));
        EXPECT_EQ(status.dwServiceSpecificExitCode, static_cast<DWORD>(code));
        if (c.logExcerpt) {
            EXPECT_TRUE(Contains(machine.Installation().LogText(), c.logExcerpt))
                << machine.Installation().LogText();
        }
        EXPECT_TRUE(w32test::WaitUntil([&] { return machine.ServiceProcess() == 0; }, exitLimitMs))
            << "the service's process did not end";
    }
}
