// Consoles: who has one (GUI programs, creation flags, AllocConsole) and whom a generated event
// reaches.
#include <windows.h>

#include "console_member.h"
#include "process_children.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using consoletest::Publish;

// Runs as the ConsoleMember role; with a creation flags argument, starts its own child
// (another member, or the program named next) and waits for that child's report first.
bool StartMemberChild(const std::vector<std::string>& args, PROCESS_INFORMATION& child) {
    DWORD flags = static_cast<DWORD>(std::stoul(args.at(2)));
    std::string childBase = consoletest::Base() + "-child";
    bool started;
    if (args.size() > 3) {
        std::string line = "\"" + args[3] + "\" " + childBase + " stay";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, flags, nullptr,
                                 nullptr, &si, &child) != FALSE;
    } else {
        proctest::Options o;
        o.flags = flags;
        started = proctest::StartRole("ConsoleMember", childBase + " stay", child, o);
    }
    if (!started)
        return false;
    Publish(consoletest::Base() + ".child", std::to_string(child.dwProcessId));
    return proctest::AwaitFile(childBase + ".report");
}

} // namespace

// args: base; "stay" to take orders until released; then, to start a child first, its
// creation flags and optionally the program to run instead of this role.
W32_CHILD_ROLE(ConsoleMember) {
    consoletest::Base() = args.at(0);
    PROCESS_INFORMATION child{};
    bool hasChild = args.size() > 2;
    if (hasChild && !StartMemberChild(args, child))
        return 90;
    Publish(args[0] + ".report", consoletest::ReportConsole());
    if (args.size() > 1)
        consoletest::TakeOrdersUntilReleased();
    if (!hasChild)
        return 0;
    Publish(args[0] + "-child.release", "");
    return proctest::ExitCodeAtEnd(child) == 0 ? 0 : 91;
}

namespace {

const char* const kNoConsole = "handler=1 console=0 generated=0 6";
const char* const kConsole = "handler=1 console=1";

// A member started by the test in a console of its own, so that no event reaches the test,
// with a child it starts with the given flags.
class Family {
  public:
    Family(const w32test::TestMachine& m, DWORD childFlags, const std::string& program = "",
           const std::string& name = "parent")
        : parent_(m.HostPath(name)), child_(parent_ + "-child") {
        proctest::Options o;
        o.flags = CREATE_NEW_CONSOLE;
        std::string arguments = parent_ + " stay " + std::to_string(childFlags);
        started_ = proctest::StartRole("ConsoleMember", arguments + " " + program, pi_, o) &&
                   proctest::AwaitFile(parent_ + ".report");
    }
    ~Family() {
        if (pi_.hProcess)
            End();
    }
    bool Started() const { return started_; }
    const std::string& Parent() const { return parent_; }
    const std::string& Child() const { return child_; }
    DWORD ParentPid() const { return pi_.dwProcessId; }
    DWORD ChildPid() const {
        return static_cast<DWORD>(std::stoul("0" + w32test::ReadHostFile(parent_ + ".child")));
    }
    HANDLE ParentProcess() const { return pi_.hProcess; }

    // Has the member at `base` generate the event, and gives what GenerateConsoleCtrlEvent said.
    std::string Order(const std::string& base, DWORD event, DWORD group) const {
        Publish(base + ".go", std::to_string(event) + " " + std::to_string(group));
        if (!proctest::AwaitFile(base + ".generated"))
            return "no answer";
        return w32test::ReadHostFile(base + ".generated");
    }

    DWORD End() {
        Publish(parent_ + ".release", "");
        DWORD code = proctest::ExitCodeAtEnd(pi_);
        pi_ = PROCESS_INFORMATION{};
        return code;
    }

  private:
    std::string parent_, child_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

std::string Events(const std::string& base) {
    return w32test::ReadHostFile(base + ".events");
}

// Waits for both members to have seen what they should, then a little longer, so that an
// event that should not have come has had the time to.
void ExpectEvents(const Family& f, const std::string& parent, const std::string& child) {
    w32test::WaitUntil([&] { return Events(f.Parent()) == parent && Events(f.Child()) == child; },
                       5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Events(f.Parent()), parent) << "parent";
    EXPECT_EQ(Events(f.Child()), child) << "child";
}

} // namespace

TEST(ConsoleReach, EventsReachTheMembersOfTheCallersConsoleOnly) {
    enum Group { All, ChildsGroup };
    struct Case {
        const char* what;
        DWORD childFlags;
        bool childGenerates;
        DWORD event;
        Group group;
        const char* childReport;
        const char* parentSees;
        const char* childSees;
    } cases[] = {
        {"shared console, the parent sends", 0, false, CTRL_BREAK_EVENT, All, kConsole, "1", "1"},
        {"shared console, the child sends", 0, true, CTRL_C_EVENT, All, kConsole, "0", "0"},
        {"detached child", DETACHED_PROCESS, false, CTRL_BREAK_EVENT, All, kNoConsole, "1", ""},
        {"child with a new console", CREATE_NEW_CONSOLE, false, CTRL_BREAK_EVENT, All, kConsole,
         "1", ""},
        {"new group: its leader ignores Ctrl+C", CREATE_NEW_PROCESS_GROUP, false, CTRL_C_EVENT, All,
         kConsole, "0", ""},
        {"new group: Ctrl+Break to it", CREATE_NEW_PROCESS_GROUP, false, CTRL_BREAK_EVENT,
         ChildsGroup, kConsole, "", "1"},
        {"new group: Ctrl+C to it reaches nobody", CREATE_NEW_PROCESS_GROUP, false, CTRL_C_EVENT,
         ChildsGroup, kConsole, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w32test::TestMachine m;
        Family f(m, c.childFlags);
        ASSERT_TRUE(f.Started());
        EXPECT_EQ(w32test::ReadHostFile(f.Parent() + ".report"), kConsole);
        EXPECT_EQ(w32test::ReadHostFile(f.Child() + ".report"), c.childReport);
        DWORD group = c.group == ChildsGroup ? f.ChildPid() : 0;
        EXPECT_EQ(f.Order(c.childGenerates ? f.Child() : f.Parent(), c.event, group), "1");
        ExpectEvents(f, c.parentSees, c.childSees);
        EXPECT_EQ(f.End(), 0u);
    }
}

#ifdef W32_GUI_CONSOLE_PROBE
TEST(ConsoleReach, GuiChildOfAConsoleHasNoneAndHearsNothing) {
    w32test::TestMachine m;
    Family f(m, 0, W32_GUI_CONSOLE_PROBE);
    ASSERT_TRUE(f.Started());
    EXPECT_EQ(w32test::ReadHostFile(f.Child() + ".report"), kNoConsole);
    EXPECT_EQ(f.Order(f.Parent(), CTRL_C_EVENT, 0), "1");
    ExpectEvents(f, "0", "");
    EXPECT_EQ(f.End(), 0u); // the probe took no Ctrl+C: it ended when it was released
}

TEST(ConsoleStart, GuiProgramStartsWithoutAConsoleFromAnyParent) {
    w32test::TestMachine m;
    std::string base = m.HostPath("gui");
    // Started from outside the platform.
    EXPECT_EQ(w32test::RunProgram(W32_GUI_CONSOLE_PROBE, {base}).code, 0);
    EXPECT_EQ(w32test::ReadHostFile(base + ".report"), kNoConsole);
    // Started by CreateProcessA, even with CREATE_NEW_CONSOLE.
    std::string line = std::string(W32_GUI_CONSOLE_PROBE) + " " + base + "2";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                               nullptr, nullptr, &si, &pi));
    EXPECT_EQ(proctest::ExitCodeAtEnd(pi), 0u);
    EXPECT_EQ(w32test::ReadHostFile(base + "2.report"), kNoConsole);
}

TEST(ConsoleStart, ConsoleChildOfAGuiProgramGetsANewConsole) {
    w32test::TestMachine m;
    std::string base = m.HostPath("gui");
    proctest::RoleForChildren role("ConsoleMember"); // for the probe's child
    EXPECT_EQ(
        w32test::RunProgram(W32_GUI_CONSOLE_PROBE, {base, "child", proctest::SelfPath()}).code, 0);
    EXPECT_EQ(w32test::ReadHostFile(base + ".report"), kNoConsole);
    EXPECT_EQ(w32test::ReadHostFile(base + "-child.report"), kConsole);
}
#endif

// Runs AllocConsole and FreeConsole through their cases and writes what each step gave
// into args[0]: the console window's presence (w), generating (g), AllocConsole (a),
// FreeConsole (f), the handler's sight of the Ctrl+Break (h).
W32_CHILD_ROLE(AllocAndFree) {
    consoletest::Base() = args.at(0);
    std::string steps;
    auto note = [&](const char* step, BOOL result, bool withError) {
        steps += std::string(steps.empty() ? "" : " ") + step + std::to_string(result);
        if (withError && !result)
            steps += "/" + std::to_string(GetLastError());
    };
    auto window = [&] { note("w", GetConsoleWindow() != nullptr, false); };
    auto generate = [&] {
        SetLastError(0);
        note("g", GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0), true);
    };
    SetConsoleCtrlHandler(consoletest::NoteEvent, TRUE);
    window();
    generate();
    note("f", FreeConsole(), true);
    note("a", AllocConsole(), true);
    window();
    note("a", AllocConsole(), true);
    generate();
    note("h", proctest::AwaitFile(args[0] + ".events"), false);
    note("f", FreeConsole(), true);
    window();
    generate();
    w32test::WriteHostFile(args[0], steps);
    return 0;
}

TEST(ConsoleStart, AllocConsoleGivesAProcessWithoutOneANewConsole) {
    w32test::TestMachine m;
    std::string report = m.HostPath("steps");
    proctest::Options o;
    o.flags = DETACHED_PROCESS;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(proctest::StartRole("AllocAndFree", report, pi, o));
    EXPECT_EQ(proctest::ExitCodeAtEnd(pi), 0u);
    // The new console is the child's alone: the Ctrl+Break never reached this process,
    // which has no handler and would have ended.
    EXPECT_EQ(w32test::ReadHostFile(report), "w0 g0/6 f1 a1 w1 a0/5 g1 h1 f1 w0 g0/6");
    EXPECT_EQ(w32test::ReadHostFile(report + ".events"), "1");
}

TEST(ConsoleStart, NewConsoleAndDetachedTogetherAreRefused) {
    w32test::TestMachine m;
    proctest::Options o;
    o.flags = CREATE_NEW_CONSOLE | DETACHED_PROCESS;
    PROCESS_INFORMATION pi{};
    SetLastError(0);
    EXPECT_FALSE(proctest::StartRole("ConsoleMember", m.HostPath("x"), pi, o));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(pi.hProcess, nullptr);
}

// Writes into args[0] whether Ctrl+C is disabled here ("1") after the change args[1] names
// ("disable", "enable" or "keep"); with args[2], first starts itself as a child (plain
// flags) that writes into args[2], and waits for it.
W32_CHILD_ROLE(ReportCtrlCDisabled) {
    if (args.size() > 1 && args[1] != "keep")
        SetConsoleCtrlHandler(nullptr, args[1] == "disable");
    struct sigaction action {};
    sigaction(SIGINT, nullptr, &action);
    bool ignored = !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
    w32test::WriteHostFile(args.at(0), ignored ? "1" : "0");
    if (args.size() < 3)
        return 0;
    PROCESS_INFORMATION pi;
    if (!proctest::StartRole("ReportCtrlCDisabled", args[2], pi))
        return 90;
    return static_cast<int>(proctest::ExitCodeAtEnd(pi));
}

TEST(ConsoleStart, DisabledCtrlCPassesToChildrenAndANewGroupStartsWithIt) {
    struct Case {
        DWORD flags;
        const char* change;
        const char* process;
        const char* itsChild;
    } cases[] = {
        {0, "keep", "0", "0"},
        {0, "disable", "1", "1"},
        {CREATE_NEW_PROCESS_GROUP, "keep", "1", "1"},
        {CREATE_NEW_PROCESS_GROUP, "enable", "0", "0"},
    };
    for (const auto& c : cases) {
        w32test::TestMachine m;
        std::string mark = m.HostPath("process"), childMark = m.HostPath("child");
        proctest::Options o;
        o.flags = c.flags | CREATE_NEW_CONSOLE;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(proctest::StartRole("ReportCtrlCDisabled",
                                        mark + " " + c.change + " " + childMark, pi, o));
        EXPECT_EQ(proctest::ExitCodeAtEnd(pi), 0u);
        EXPECT_EQ(w32test::ReadHostFile(mark), c.process) << c.flags << " " << c.change;
        EXPECT_EQ(w32test::ReadHostFile(childMark), c.itsChild) << c.flags << " " << c.change;
    }
}

TEST(ConsoleStart, SigintIgnoredByTheHostStaysWithTheProgramButNotWithItsChildren) {
    w32test::TestMachine m;
    std::string mark = m.HostPath("process"), childMark = m.HostPath("child");
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previous); // as a script starts its background jobs
    w32test::Child started = w32test::StartChild("ReportCtrlCDisabled", {mark, "keep", childMark});
    sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(started.Wait(), 0);
    EXPECT_EQ(w32test::ReadHostFile(mark), "1");
    EXPECT_EQ(w32test::ReadHostFile(childMark), "0");
}

namespace {

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// True once the process has ended (as a zombie of a parent that has not reaped it, too). Its
// first thread shows as a zombie while its other threads may still be ending and holding its
// files, and with them its entry's lock: only the first thread left counts as ended.
bool HasEnded(DWORD pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string stat = w32test::ReadHostFile(proc + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return true;
    return stat.compare(end, 3, ") Z") == 0 && Names(proc + "/task").size() <= 1;
}

} // namespace

TEST(ConsoleRegistry, EntriesOfKilledProcessesGoAtTheNextRead) {
    w32test::TestMachine m;
    const std::string registry = m.Prefix() + "/consoles";
    Family f(m, 0);
    ASSERT_TRUE(f.Started());
    std::set<std::string> consoles = Names(registry);
    ASSERT_EQ(consoles.size(), 1u);
    const std::string folder = registry + "/" + *consoles.begin();
    const std::string parent = std::to_string(f.ParentPid()), child = std::to_string(f.ChildPid());
    EXPECT_EQ(Names(folder), (std::set<std::string>{parent, child}));

    kill(static_cast<pid_t>(f.ChildPid()), SIGKILL);
    ASSERT_TRUE(w32test::WaitUntil([&] { return HasEnded(f.ChildPid()); }));
    EXPECT_EQ(Names(folder), (std::set<std::string>{parent, child})); // left behind
    EXPECT_EQ(f.Order(f.Parent(), CTRL_BREAK_EVENT, 0), "1");
    ASSERT_TRUE(w32test::WaitUntil([&] { return Events(f.Parent()) == "1"; }));
    EXPECT_EQ(Names(folder), std::set<std::string>{parent});

    // A console whose last member was killed goes when any process next joins a console.
    kill(static_cast<pid_t>(f.ParentPid()), SIGKILL);
    EXPECT_EQ(WaitForSingleObject(f.ParentProcess(), proctest::kPatienceMs), WAIT_OBJECT_0);
    EXPECT_EQ(Names(folder), std::set<std::string>{parent});
    Family next(m, 0, "", "next");
    ASSERT_TRUE(next.Started());
    consoles = Names(registry);
    EXPECT_EQ(consoles.size(), 1u);
    EXPECT_EQ(consoles.count(folder.substr(registry.size() + 1)), 0u);
    EXPECT_EQ(next.End(), 0u);
}
