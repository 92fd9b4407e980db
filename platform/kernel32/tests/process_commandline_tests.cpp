// Command lines: the C runtime's splitting, joining, the program token, GetCommandLineA.
#include <windows.h>

#include "commandline.h"
#include "process_children.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheCRuntimeRules) {
    struct Case {
        const char* line;
        Args expected;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\\b a\\\\b", {"prog", "a\\b", "a\\\\b"}}, // backslashes before no quote
        {"prog \"a\\\"b\"", {"prog", "a\"b"}},            // \" is a literal quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},        // 2n backslashes: n, and a toggle
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},          // 2n+1: n and a literal quote
        {"prog \"a\"\"b\" c", {"prog", "a\"b", "c"}},     // "" inside quotes: a quote, still open
        {"prog \"\"\"\"", {"prog", "\""}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \\\"", {"prog", "\""}},
        {"prog \"open to the end", {"prog", "open to the end"}},
        {"prog x \"C:\\dir\\\\\" next", {"prog", "x", "C:\\dir\\", "next"}},
        // The program name knows no escapes: backslashes stay, quotes only group.
        {"\"C:\\dir\\\\\" next", {"C:\\dir\\\\", "next"}},
        {"\"C:\\Program Files\\x.exe\" -d", {"C:\\Program Files\\x.exe", "-d"}},
        {"C:\\my\"own dir\"\\p.exe a", {"C:\\myown dir\\p.exe", "a"}},
        {"  prog", {"prog"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(k32::SplitCommandLine(c.line), c.expected) << "[" << c.line << "]";
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged) {
    Args tricky = {"C:\\Program Files\\p.exe",
                   "plain",
                   "",
                   "a b",
                   "tab\there",
                   "q\"uote",
                   "ends\\",
                   "ends in space\\",
                   "\\\\server\\share\\",
                   "\\\"",
                   "\"\"",
                   "a\\\\\"b"};
    std::string line = k32::JoinCommandLine(tricky);
    EXPECT_EQ(k32::SplitCommandLine(line), tricky) << line;
    EXPECT_EQ(k32::JoinCommandLine({"prog", "a", "b"}), "prog a b"); // nothing quoted needlessly
}

TEST(CommandLine, ProgramTokenNeverGuessesWhereAnUnquotedPathEnds) {
    struct Case {
        const char* line;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\My App\\x.exe\" /silent", "C:\\Program Files\\My App\\x.exe"},
        {"C:\\Program Files\\My App\\x.exe /silent", "C:\\Program"},
        {"  mysqld.exe --standalone", "mysqld.exe"},
        {"\"unterminated name", "unterminated name"},
        {"tool\targ", "tool"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(k32::ProgramToken(c.line), c.program) << c.line;
}

// Writes GetCommandLineA and GetStartupInfoA's window state into the file args[0] names.
W32_CHILD_ROLE(ReportCommandLine) {
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    std::string report = std::string(GetCommandLineA()) + "\n" + std::to_string(si.dwFlags) + " " +
                         std::to_string(si.wShowWindow);
    w32test::WriteHostFile(args.at(0), report);
    return 0;
}

TEST(CommandLine, ChildOfCreateProcessGetsTheExactLineAndWindowState) {
    w32test::TestMachine m;
    std::string report = m.HostPath("report.txt");
    std::string arguments = report + "  \"two  spaces\" back\\\\\"slash\" \"\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    proctest::Options o;
    o.startup = &si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(proctest::StartRole("ReportCommandLine", arguments, pi, o)) << GetLastError();
    EXPECT_EQ(proctest::ExitCodeAtEnd(pi), 0u);
    std::string expected = "\"" + proctest::SelfPath() + "\" " + arguments + "\n" +
                           std::to_string(STARTF_USESHOWWINDOW) + " 0";
    EXPECT_EQ(w32test::ReadHostFile(report), expected);
}

TEST(CommandLine, ChildStartedOtherwiseGetsALineRebuiltFromItsArguments) {
    w32test::TestMachine m;
    std::string report = m.HostPath("report.txt");
    // A variable left over from some ancestor names another process's line: it must not count.
    setenv(k32::kCommandLineVariable, "\"other.exe\" stale", 1);
    setenv("W32_SHOW_WINDOW", "0", 1);
    int code = w32test::RunChild("ReportCommandLine", {report, "a b", "c\"d", "e\\"});
    unsetenv(k32::kCommandLineVariable);
    unsetenv("W32_SHOW_WINDOW");
    ASSERT_EQ(code, 0);
    std::string text = w32test::ReadHostFile(report);
    std::string line = text.substr(0, text.find('\n'));
    EXPECT_EQ(k32::SplitCommandLine(line), (Args{"/proc/self/exe", report, "a b", "c\"d", "e\\"}))
        << line;
    EXPECT_EQ(text.substr(text.find('\n') + 1), "0 0"); // no window state was handed down
}
