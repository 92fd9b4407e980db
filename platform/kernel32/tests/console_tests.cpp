// Console control events in a process: the handler chain's order, the default handler, the signals.
#include <windows.h>

#include "console.h"
#include "console_member.h"
#include "process_children.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What the handlers of a test saw: a letter per call, and the event of the last call.
std::mutex seenLock;
std::string seen;
std::atomic<int> calls{0};
std::atomic<DWORD> lastEvent{0xFFFF};
std::atomic<long> handlerThread{0};

void Saw(char letter, DWORD event) {
    {
        std::lock_guard<std::mutex> guard(seenLock);
        seen += letter;
    }
    lastEvent = event;
    handlerThread = syscall(SYS_gettid);
    ++calls;
}

std::string Seen() {
    std::lock_guard<std::mutex> guard(seenLock);
    std::string s = seen;
    seen.clear();
    return s;
}

// A handler that notes its letter and answers `handled`.
template <char letter, BOOL handled> BOOL WINAPI Noting(DWORD e) {
    Saw(letter, e);
    return handled;
}
const PHANDLER_ROUTINE PassA = Noting<'A', FALSE>;
const PHANDLER_ROUTINE HandleB = Noting<'B', TRUE>;
const PHANDLER_ROUTINE PassC = Noting<'C', FALSE>;
const PHANDLER_ROUTINE HandleD = Noting<'D', TRUE>;

// The product's kind of handler: a log-off is handled, everything else passed on.
BOOL WINAPI KeepThroughLogoff(DWORD e) {
    Saw(static_cast<char>('0' + e), e);
    return e == CTRL_LOGOFF_EVENT;
}

bool AwaitCalls(int count) {
    return w32test::WaitUntil([&] { return calls.load() >= count; }, 5000);
}

// Starts each test with nothing seen, and takes away the handlers it registered, so that
// the tests also hold when they all run in one process. The machine holds the console
// registry, should an earlier test have shared this process's console with a child.
class ConsoleChain : public ::testing::Test {
  protected:
    w32test::TestMachine m;
    void SetUp() override {
        Seen();
        calls = 0;
        lastEvent = 0xFFFF;
    }
    void TearDown() override {
        for (PHANDLER_ROUTINE h : {PassA, HandleB, PassC, HandleD, KeepThroughLogoff})
            while (SetConsoleCtrlHandler(h, FALSE)) {
            }
        SetConsoleCtrlHandler(nullptr, FALSE);
    }
};

} // namespace

TEST_F(ConsoleChain, LastRegisteredRunsFirstAndTrueEndsTheChain) {
    ASSERT_TRUE(SetConsoleCtrlHandler(HandleD, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(PassA, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(HandleB, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(PassC, TRUE));
    k32::RunHandlerChain(CTRL_C_EVENT);
    EXPECT_EQ(Seen(), "CB");
    ASSERT_TRUE(SetConsoleCtrlHandler(HandleB, FALSE));
    k32::RunHandlerChain(CTRL_BREAK_EVENT);
    EXPECT_EQ(Seen(), "CAD");
    // A handler registered twice runs twice; removing it takes the newer registration.
    ASSERT_TRUE(SetConsoleCtrlHandler(PassA, TRUE));
    k32::RunHandlerChain(CTRL_C_EVENT);
    EXPECT_EQ(Seen(), "ACAD");
    ASSERT_TRUE(SetConsoleCtrlHandler(PassA, FALSE));
    k32::RunHandlerChain(CTRL_C_EVENT);
    EXPECT_EQ(Seen(), "CAD");
    SetLastError(0);
    EXPECT_FALSE(SetConsoleCtrlHandler(HandleB, FALSE)); // not registered any more
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ConsoleChain, GeneratedEventRunsTheChainOnAThreadOfItsOwn) {
    ASSERT_TRUE(SetConsoleCtrlHandler(HandleB, TRUE));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    ASSERT_TRUE(AwaitCalls(1));
    EXPECT_EQ(lastEvent.load(), static_cast<DWORD>(CTRL_BREAK_EVENT));
    EXPECT_NE(handlerThread.load(), syscall(SYS_gettid));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_TRUE(AwaitCalls(2));
    EXPECT_EQ(lastEvent.load(), static_cast<DWORD>(CTRL_C_EVENT));
    // Signals from outside arrive as their events.
    struct Case {
        int signal;
        DWORD event;
    } cases[] = {{SIGINT, CTRL_C_EVENT},
                 {SIGHUP, CTRL_LOGOFF_EVENT},
                 {SIGTERM, CTRL_CLOSE_EVENT},
                 {SIGQUIT, CTRL_BREAK_EVENT}};
    int expected = 2;
    for (const auto& c : cases) {
        kill(getpid(), c.signal);
        ASSERT_TRUE(AwaitCalls(++expected)) << c.signal;
        EXPECT_EQ(lastEvent.load(), c.event) << c.signal;
    }
}

TEST_F(ConsoleChain, OnlyCtrlCAndBreakCanBeGenerated) {
    for (DWORD e : {static_cast<DWORD>(CTRL_CLOSE_EVENT), static_cast<DWORD>(CTRL_LOGOFF_EVENT),
                    static_cast<DWORD>(CTRL_SHUTDOWN_EVENT), 3u}) {
        SetLastError(0);
        EXPECT_FALSE(GenerateConsoleCtrlEvent(e, 0)) << e;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST_F(ConsoleChain, NullHandlerIgnoresCtrlCOnly) {
    ASSERT_TRUE(SetConsoleCtrlHandler(HandleB, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)); // ignored: no handler, no exit
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    ASSERT_TRUE(AwaitCalls(1));
    EXPECT_EQ(Seen(), "B"); // the break, and it came after the Ctrl+C was sent
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, FALSE));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_TRUE(AwaitCalls(2));
    EXPECT_EQ(lastEvent.load(), static_cast<DWORD>(CTRL_C_EVENT));
}

TEST_F(ConsoleChain, SignalIgnoredBeforeWeTakeTheSignalsStaysIgnored) {
    signal(SIGHUP, SIG_IGN);
    ASSERT_TRUE(SetConsoleCtrlHandler(HandleB, TRUE));
    struct sigaction hup {
    }, term{};
    sigaction(SIGHUP, nullptr, &hup);
    sigaction(SIGTERM, nullptr, &term);
    EXPECT_EQ(hup.sa_handler, SIG_IGN);
    EXPECT_TRUE(term.sa_flags & SA_SIGINFO); // ours
}

namespace {

std::atomic<int> foreignCalls{0};
std::atomic<int> foreignSignal{0};

// Another library's handler on our signals, installed with sigaction as a JVM does.
void ForeignHandler(int signal, siginfo_t*, void*) {
    foreignSignal = signal;
    ++foreignCalls;
    ++calls;
}

void InstallForeign(int signal) {
    struct sigaction a {};
    a.sa_sigaction = ForeignHandler;
    a.sa_flags = SA_SIGINFO;
    sigaction(signal, &a, nullptr);
}

} // namespace

TEST_F(ConsoleChain, ForeignHandlerKeepsItsPlaceInTheChain) {
    ASSERT_TRUE(SetConsoleCtrlHandler(PassA, TRUE));
    InstallForeign(SIGINT); // replaces ours, as JNI_CreateJavaVM does
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_TRUE(AwaitCalls(1));
    EXPECT_EQ(foreignCalls.load(), 1);
    EXPECT_EQ(Seen(), ""); // registered before it: never asked
    // Registered after it: runs first, and passing the event on reaches the foreign handler.
    ASSERT_TRUE(SetConsoleCtrlHandler(KeepThroughLogoff, TRUE));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_TRUE(AwaitCalls(3));
    EXPECT_EQ(foreignCalls.load(), 2);
    EXPECT_EQ(foreignSignal.load(), SIGINT);
    EXPECT_EQ(Seen(), "0");
}

namespace {

std::string defaultMark; // the file of the DefaultHandlerEnds role

// The product's kind of handler, noting each event into the file as it sees it.
BOOL WINAPI NoteAndKeepThroughLogoff(DWORD e) {
    consoletest::Append(defaultMark, std::to_string(e));
    return e == CTRL_LOGOFF_EVENT;
}

// Starts the DefaultHandlerEnds role in a console of its own, so that what it generates
// reaches no other process.
bool StartDefaultHandlerEnds(const std::string& arguments, PROCESS_INFORMATION& pi) {
    proctest::Options o;
    o.flags = CREATE_NEW_CONSOLE;
    return proctest::StartRole("DefaultHandlerEnds", arguments, pi, o);
}

} // namespace

// Registers a passing handler that notes each event into args[0], and an atexit handler
// that writes args[0].atexit, then waits for a signal: generated here when args[1] names
// an event, sent from outside otherwise.
W32_CHILD_ROLE(DefaultHandlerEnds) {
    defaultMark = args.at(0);
    std::atexit([] { w32test::WriteHostFile(defaultMark + ".atexit", "ran"); });
    SetConsoleCtrlHandler(NoteAndKeepThroughLogoff, TRUE);
    if (args.at(1) != "outside")
        GenerateConsoleCtrlEvent(static_cast<DWORD>(std::stoul(args[1])), 0);
    else
        w32test::WriteHostFile(defaultMark + ".ready", "");
    proctest::StayFor(8);
    return 99;
}

TEST(ConsoleDefault, DefaultHandlerEndsTheProcessThroughExitProcessWith128PlusTheSignal) {
    w32test::TestMachine m;
    struct Case {
        const char* event;
        int sendSignal;
        DWORD exitCode;
        const char* seenByHandler;
    } cases[] = {
        {"0", 0, 130, "0"},
        {"1", 0, 131, "1"},
        {"outside", SIGINT, 130, "0"},
        {"outside", SIGTERM, 143, "2"},
        {"outside", SIGQUIT, 131, "1"},
    };
    for (const auto& c : cases) {
        std::string mark = m.HostPath("mark");
        for (const char* suffix : {"", ".ready", ".atexit"})
            unlink((mark + suffix).c_str());
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(StartDefaultHandlerEnds(mark + " " + c.event, pi));
        if (c.sendSignal) {
            ASSERT_TRUE(proctest::AwaitFile(mark + ".ready"));
            kill(static_cast<pid_t>(pi.dwProcessId), c.sendSignal);
        }
        EXPECT_EQ(proctest::ExitCodeAtEnd(pi), c.exitCode) << c.event << " " << c.sendSignal;
        EXPECT_EQ(w32test::ReadHostFile(mark), c.seenByHandler) << c.event << " " << c.sendSignal;
        EXPECT_EQ(access((mark + ".atexit").c_str(), F_OK), -1) << "ExitProcess ran atexit";
    }
}

TEST(ConsoleDefault, LogoffAnsweredTrueLeavesTheProcessRunning) {
    w32test::TestMachine m;
    std::string mark = m.HostPath("mark");
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartDefaultHandlerEnds(mark + " outside", pi));
    ASSERT_TRUE(proctest::AwaitFile(mark + ".ready"));
    kill(static_cast<pid_t>(pi.dwProcessId), SIGHUP);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    kill(static_cast<pid_t>(pi.dwProcessId), SIGINT);
    EXPECT_EQ(proctest::ExitCodeAtEnd(pi), 130u);
    EXPECT_EQ(w32test::ReadHostFile(mark), "50"); // the log-off, then the Ctrl+C
}

// Starts a new process group's leader that handles Ctrl+Break by writing args[0] and exiting 0.
W32_CHILD_ROLE(BreakInGroup) {
    static std::string mark = args.at(0);
    SetConsoleCtrlHandler(
        [](DWORD e) -> BOOL {
            w32test::WriteHostFile(mark, std::to_string(e));
            _exit(0);
        },
        TRUE);
    w32test::WriteHostFile(mark + ".ready", "");
    proctest::StayFor(8);
    return 99;
}

TEST(ConsoleDefault, BreakReachesAProcessGroupAndCtrlCDoesNot) {
    w32test::TestMachine m;
    std::string mark = m.HostPath("mark");
    PROCESS_INFORMATION pi;
    proctest::Options o;
    o.flags = CREATE_NEW_PROCESS_GROUP;
    ASSERT_TRUE(proctest::StartRole("BreakInGroup", mark, pi, o));
    ASSERT_TRUE(proctest::AwaitFile(mark + ".ready"));
    EXPECT_EQ(getpgid(static_cast<pid_t>(pi.dwProcessId)), static_cast<pid_t>(pi.dwProcessId));
    // Windows never delivers Ctrl+C to a process group, and says so by succeeding.
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, pi.dwProcessId));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pi.dwProcessId));
    EXPECT_EQ(proctest::ExitCodeAtEnd(pi), 0u);
    EXPECT_EQ(w32test::ReadHostFile(mark), "1");
}
