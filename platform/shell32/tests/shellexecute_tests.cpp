// ShellExecuteA: results, the journal line of every call, and the opener that
// gets the address or file without a shell in between.
#include <shellapi.h>
#include <windows.h>

#include "host/faults.h"
#include "host/machine.h"
#include "shelljournal.h"
#include "testmachine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Result(HINSTANCE h) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(h));
}

// An opener that notes how many arguments it got and the first one.
std::string RecordingOpener(const w32test::TestMachine& m) {
    const std::string script = m.Prefix() + "/opener.sh";
    w32test::WriteHostFile(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$0.log\"\n");
    chmod(script.c_str(), 0755);
    return script;
}

// Runs a block without a desktop, restoring the environment afterwards.
struct NoDesktop {
    NoDesktop() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* v = std::getenv(name);
            saved.push_back(v ? v : "");
            unsetenv(name);
        }
    }
    ~NoDesktop() {
        const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
        for (size_t i = 0; i < saved.size(); ++i)
            if (!saved[i].empty())
                setenv(names[i], saved[i].c_str(), 1);
    }
    std::vector<std::string> saved;
};

// This process's children that have ended and wait to be reaped.
int EndedChildren() {
    int ended = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld", &state, &parent) == 2 &&
            parent == getpid() && state == 'Z')
            ++ended;
    }
    if (proc)
        closedir(proc);
    return ended;
}

} // namespace

TEST(ShellExecute, AnswersAndJournalsEveryCall) {
    w32test::TestMachine m("opener = none\n");
    host::MakeDirectories(m.HostPath("App\\misc"));
    w32test::WriteHostFile(m.HostPath("App\\misc\\reboot.html"), "<html/>");
    const std::string page = m.HostPath("App\\misc\\reboot.html");
    struct Case {
        const char* verb;
        const char* file;
        const char* directory;
        int result;
        std::string target;
    } cases[] = {
        {"open", "https://127.0.0.1:8443/login.jsp", nullptr, 42,
         "https://127.0.0.1:8443/login.jsp"},
        {nullptr, "file:///C:/x.html", nullptr, 42, "file:///C:/x.html"},
        {"OPEN", "c:\\app\\MISC\\reboot.html", nullptr, 42, page},
        {"open", "reboot.html", "C:\\App\\misc", 42, page},
        {"open", "C:\\App\\misc\\missing.html", nullptr, SE_ERR_FNF, ""},
        {"open", "", nullptr, SE_ERR_FNF, ""},
        {"edit", "C:\\App\\misc\\reboot.html", nullptr, SE_ERR_NOASSOC, ""},
        {"print", "https://127.0.0.1/", nullptr, SE_ERR_NOASSOC, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Result(ShellExecuteA(nullptr, c.verb, c.file, nullptr, c.directory, SW_SHOW)),
                  c.result)
            << (c.verb ? c.verb : "(null)") << " " << c.file;

    auto records = shell::ReadShellJournal();
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        EXPECT_EQ(r.verb, cases[i].verb ? cases[i].verb : "open");
        EXPECT_EQ(r.file, cases[i].file);
        EXPECT_EQ(r.directory, cases[i].directory ? cases[i].directory : "");
        EXPECT_EQ(r.show, SW_SHOW);
        EXPECT_EQ(r.result, cases[i].result);
        if (cases[i].result == 42) {
            EXPECT_EQ(r.target, cases[i].target) << r.file;
            EXPECT_EQ(r.opener, "none");
        } else {
            EXPECT_EQ(r.opener, "");
        }
    }
}

TEST(ShellExecute, JournalLinesKeepAnyTextInItsField) {
    shell::ShellRecord r;
    r.verb = "open";
    r.file = "C:\\dir\\new\ttab\nline=x";
    r.parameters = "a\\b";
    r.show = 3;
    r.target = "/tmp/x";
    r.opener = "xdg-open";
    r.result = 42;
    const std::string line = shell::FormatShellRecord(r);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    shell::ShellRecord back;
    ASSERT_TRUE(shell::ParseShellRecord(line.substr(0, line.size() - 1), &back));
    EXPECT_EQ(back.file, r.file);
    EXPECT_EQ(back.parameters, r.parameters);
    EXPECT_EQ(back.show, 3);
    EXPECT_EQ(back.opener, "xdg-open");
    EXPECT_FALSE(shell::ParseShellRecord("verb=open\tfile=x", &back));
}

TEST(ShellExecute, TheOpenerGetsTheAddressAsItsOneArgument) {
    w32test::TestMachine m;
    const std::string opener = RecordingOpener(m);
    m.Configure("opener = " + opener + "\n");
    // Spaces and shell characters reach the opener untouched.
    const char* address = "https://127.0.0.1: 444/a b;$(echo no)/login.jsp";
    EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMAXIMIZED)),
              42);
    w32test::WriteHostFile(m.HostPath("Page.html"), "x");
    EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "C:\\page.html", nullptr, nullptr, SW_SHOW)),
              42);
    // The two openers run on their own, so their lines may come in either order.
    const std::string first = std::string("1|") + address + "\n";
    const std::string second = "1|" + m.HostPath("Page.html") + "\n";
    EXPECT_TRUE(w32test::WaitUntil(
        [&] {
            std::string log = w32test::ReadHostFile(opener + ".log");
            return log == first + second || log == second + first;
        },
        5000))
        << w32test::ReadHostFile(opener + ".log");
    auto records = shell::ReadShellJournal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].opener, opener);
    EXPECT_EQ(records[0].show, SW_SHOWMAXIMIZED);
}

// No thread waits for an opener; each start reaps those that have ended since, so a program that
// opens again and again keeps at most its last opener unreaped.
TEST(ShellExecute, OpenersThatEndedAreReapedByTheNextStart) {
    w32test::TestMachine m;
    const std::string opener = RecordingOpener(m);
    m.Configure("opener = " + opener + "\n");
    const int opens = 4;
    for (int i = 1; i <= opens; ++i) {
        ASSERT_EQ(
            Result(ShellExecuteA(nullptr, "open", "https://127.0.0.1/", nullptr, nullptr, SW_SHOW)),
            42);
        EXPECT_TRUE(w32test::WaitUntil([&] { return EndedChildren() == 1; }, 5000))
            << "open " << i << ": " << EndedChildren() << " ended openers wait";
    }
    std::string expected;
    for (int i = 0; i < opens; ++i)
        expected += "1|https://127.0.0.1/\n";
    EXPECT_EQ(w32test::ReadHostFile(opener + ".log"), expected);
}

TEST(ShellExecute, WithoutADesktopTheUserIsToldTheAddress) {
    w32test::TestMachine m;
    NoDesktop noDesktop;
    testing::internal::CaptureStderr();
    const int result = Result(
        ShellExecuteA(nullptr, "open", "https://127.0.0.1/login.jsp", nullptr, nullptr, SW_SHOW));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 42);
    EXPECT_NE(told.find("Open this address in your browser: https://127.0.0.1/login.jsp\n"),
              std::string::npos)
        << told;
    auto records = shell::ReadShellJournal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].opener, "message");
}

TEST(ShellExecute, AnOpenerThatCannotStartFailsAndTellsTheUser) {
    w32test::TestMachine m("opener = " + std::string("/nonexistent/opener") + "\n");
    testing::internal::CaptureStderr();
    const int result =
        Result(ShellExecuteA(nullptr, "open", "https://127.0.0.1/", nullptr, nullptr, SW_SHOW));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, SE_ERR_NOASSOC);
    EXPECT_NE(told.find("Open this address in your browser: https://127.0.0.1/"),
              std::string::npos);
}

TEST(ShellExecute, AnOpenerTheHostCannotStartFailsAsAMissingOne) {
    w32test::TestMachine m;
    const std::string opener = RecordingOpener(m);
    m.Configure("opener = " + opener + "\n");
    testing::internal::CaptureStderr();
    host::InjectFault(host::HostCall::PosixSpawnp, EAGAIN);
    const int refused =
        Result(ShellExecuteA(nullptr, "open", "https://127.0.0.1/", nullptr, nullptr, SW_SHOW));
    host::ClearFaults();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, SE_ERR_NOASSOC);
    EXPECT_EQ(
        Result(ShellExecuteA(nullptr, "open", "https://127.0.0.1/", nullptr, nullptr, SW_SHOW)),
        42);
    auto records = shell::ReadShellJournal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].opener, "message") << "the user was told the address instead";
    EXPECT_EQ(records[1].opener, opener);
}
