// Processes: CreateProcessA with real children, waits, exit codes, termination, OpenProcess.
#include <windows.h>

#include "handles.h"
#include "host/machine.h"
#include "process.h"
#include "process_children.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using proctest::ExitCodeAtEnd;
using proctest::StartRole;

// Exits with the code args[0] once the file args[1] exists (at once without args[1]).
W32_CHILD_ROLE(ExitWhenReleased) {
    if (args.size() > 1 && !proctest::AwaitFile(args[1]))
        return 99;
    return std::atoi(args.at(0).c_str());
}

std::string ReleaseFile(const w32test::TestMachine& m) {
    return m.HostPath("release");
}

} // namespace

TEST(Process, ExitCodeIsStillActiveWhileRunningThenTheChildsCode) {
    w32test::TestMachine m;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("ExitWhenReleased", "7 " + ReleaseFile(m), pi)) << GetLastError();
    EXPECT_EQ(pi.dwProcessId, pi.dwThreadId);
    EXPECT_EQ(kill(static_cast<pid_t>(pi.dwProcessId), 0), 0); // a host pid
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    w32test::WriteHostFile(ReleaseFile(m), "");
    EXPECT_EQ(WaitForSingleObject(pi.hThread, proctest::kPatienceMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeAtEnd(pi), 7u);
}

TEST(Process, WaitTimeoutRunsOnTheMachineClock) {
    w32test::TestMachine m("clock = 100\n");
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("ExitWhenReleased", "0 " + ReleaseFile(m), pi));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 3000), static_cast<DWORD>(WAIT_TIMEOUT));
    auto real = std::chrono::steady_clock::now() - start;
    EXPECT_GE(real, std::chrono::milliseconds(29)); // 3000 machine ms at clock 100
    EXPECT_LT(real, std::chrono::milliseconds(1500));
    w32test::WriteHostFile(ReleaseFile(m), "");
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeAtEnd(pi), 0u);
}

TEST(Process, ProgramsThatCannotRunFailWithWindowsCodes) {
    w32test::TestMachine m;
    host::MakeDirectories(m.HostPath("bin/folder.exe"));
    w32test::WriteHostFile(m.HostPath("bin/plain.exe"), "not a program");
    w32test::WriteHostFile(m.HostPath("bin/garbage.exe"), "\x01\x02 not a program either");
    chmod(m.HostPath("bin/garbage.exe").c_str(), 0755);
    struct Case {
        const char* application;
        const char* commandLine;
        const char* directory;
        DWORD error;
    } cases[] = {
        {nullptr, "C:\\bin\\missing.exe /x", nullptr, ERROR_FILE_NOT_FOUND},
        {nullptr, "C:\\bin\\missing", nullptr, ERROR_FILE_NOT_FOUND},
        {nullptr, "w32-no-such-program-anywhere", nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\bin\\missing.exe", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
        {nullptr, "C:\\nodir\\x.exe", nullptr, ERROR_FILE_NOT_FOUND}, // searched for
        {"C:\\nodir\\x.exe", nullptr, nullptr, ERROR_PATH_NOT_FOUND}, // opened as it stands
        {"C:\\bin\\folder.exe", nullptr, nullptr, ERROR_ACCESS_DENIED},
        {nullptr, "C:\\bin\\plain.exe", nullptr, ERROR_ACCESS_DENIED},
        {nullptr, "C:\\bin\\garbage.exe", nullptr, ERROR_BAD_EXE_FORMAT},
        {nullptr, "/bin/true", "C:\\no\\such\\dir", ERROR_DIRECTORY},
        {nullptr, "/bin/true", "C:\\bin\\plain.exe", ERROR_DIRECTORY},
        {nullptr, nullptr, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        std::string line = c.commandLine ? c.commandLine : "";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        SetLastError(0);
        EXPECT_FALSE(CreateProcessA(c.application, c.commandLine ? &line[0] : nullptr, nullptr,
                                    nullptr, FALSE, 0, nullptr, c.directory, &si, &pi))
            << line;
        EXPECT_EQ(GetLastError(), c.error) << (c.application ? c.application : line);
        EXPECT_EQ(pi.hProcess, nullptr);
    }
}

// Reports where it runs from into the file its last argument names: the real program,
// argv[0] as given and the working directory.
W32_CHILD_ROLE(ReportWhereabouts) {
    char exe[4096] = {}, cwd[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) < 0 || !getcwd(cwd, sizeof cwd))
        return 98;
    std::string cmdline = w32test::ReadHostFile("/proc/self/cmdline");
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    w32test::WriteHostFile(args.back(), std::string(exe) + "\n" + argv0 + "\n" + cwd);
    return 0;
}

namespace {

// A copy of this test binary on the machine, to stand for a program there.
std::string InstallCopy(const w32test::TestMachine& m, const std::string& relative) {
    std::string target = m.HostPath(relative);
    host::MakeDirectories(target.substr(0, target.find_last_of('/')));
    std::string copy = "cp '" + proctest::SelfPath() + "' '" + target + "'";
    EXPECT_EQ(std::system(copy.c_str()), 0);
    return target;
}

struct Whereabouts {
    std::string exe, argv0, cwd;
};

Whereabouts RunAndReport(const w32test::TestMachine& m, const char* application, std::string line,
                         const char* directory = nullptr) {
    std::string report = m.HostPath("where.txt");
    unlink(report.c_str());
    line += " " + report;
    proctest::RoleForChildren role("ReportWhereabouts");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(application, &line[0], nullptr, nullptr, FALSE, 0, nullptr, directory, &si,
                        &pi)) {
        ADD_FAILURE() << line << ": error " << GetLastError();
        return {};
    }
    EXPECT_EQ(ExitCodeAtEnd(pi), 0u) << line;
    std::string text = w32test::ReadHostFile(report);
    size_t a = text.find('\n'), b = text.find('\n', a + 1);
    return {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
}

} // namespace

TEST(Process, ExeNameRunsTheHostProgramBesideIt) {
    w32test::TestMachine m;
    std::string prog = InstallCopy(m, "Apps/My Tools/Prog");
    Whereabouts w = RunAndReport(m, nullptr, "\"c:\\APPS\\my tools\\prog.EXE\" x");
    EXPECT_EQ(w.exe, prog);
    EXPECT_EQ(w.argv0, "c:\\APPS\\my tools\\prog.EXE"); // as written, without the quotes
    // Without an extension, ".exe" is appended first; forward slashes serve as well.
    EXPECT_EQ(RunAndReport(m, nullptr, "\"C:/Apps/My Tools/Prog\"").exe, prog);
    // An application name is taken as it stands; the command line is the child's own.
    w = RunAndReport(m, "C:\\Apps\\My Tools\\Prog.exe", "anything");
    EXPECT_EQ(w.exe, prog);
    EXPECT_EQ(w.argv0, "anything");
}

TEST(Process, UnquotedPathWithSpacesIsNotCompletedByGuessing) {
    w32test::TestMachine m;
    InstallCopy(m, "Program Files/Prog");
    std::string line = "C:\\Program Files\\Prog.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    EXPECT_FALSE(
        CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)); // C:\Program.exe
}

TEST(Process, BareNameIsSearchedInTheCurrentDirectoryThenPath) {
    w32test::TestMachine m;
    std::string inCwd = InstallCopy(m, "work/Prog");
    std::string inPath = InstallCopy(m, "tools/Prog.exe");
    ASSERT_EQ(chdir(m.HostPath("work").c_str()), 0);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ("C:\\nothing;C:\\TOOLS;" + oldPath).c_str(), 1);
    EXPECT_EQ(RunAndReport(m, nullptr, "prog").exe, inCwd);
    unlink(inCwd.c_str());
    EXPECT_EQ(RunAndReport(m, nullptr, "prog").exe, inPath);
    setenv("PATH", (m.HostPath("tools") + ":/usr/bin").c_str(), 1); // a host list serves too
    EXPECT_EQ(RunAndReport(m, nullptr, "Prog.exe").exe, inPath);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(chdir("/"), 0);
}

TEST(Process, CurrentDirectoryIsTheGivenWindowsPath) {
    w32test::TestMachine m;
    host::MakeDirectories(m.HostPath("Data/Sub"));
    Whereabouts w = RunAndReport(m, nullptr, "\"" + proctest::SelfPath() + "\"", "c:\\data\\SUB\\");
    EXPECT_EQ(w.cwd, m.HostPath("Data/Sub"));
}

// 0 when no signal is ignored and none is blocked (a handler cannot outlive exec, an ignored
// signal can); waits for the release file args[0] when given.
W32_CHILD_ROLE(CheckSignalsThenWait) {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (int s = 1; s < SIGRTMIN; ++s) {
        struct sigaction a {};
        if (sigaction(s, nullptr, &a) == 0 && !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN)
            return 10 + s;
        if (sigismember(&mask, s))
            return 50 + s;
    }
    if (args.size() > 0 && !proctest::AwaitFile(args[0]))
        return 99;
    return 0;
}

TEST(Process, ChildStartsWithDefaultSignalsWhateverTheParentIgnores) {
    w32test::TestMachine m;
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("CheckSignalsThenWait", "", pi));
    EXPECT_EQ(ExitCodeAtEnd(pi), 0u);
    // And Ctrl+C ends it, as it would end any program of its own.
    ASSERT_TRUE(StartRole("CheckSignalsThenWait", ReleaseFile(m), pi));
    kill(static_cast<pid_t>(pi.dwProcessId), SIGINT);
    EXPECT_EQ(ExitCodeAtEnd(pi), 130u);
}

TEST(Process, TerminateProcessEndsTheChildWithTheGivenCode) {
    w32test::TestMachine m;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("ExitWhenReleased", "0 " + ReleaseFile(m), pi));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, proctest::kPatienceMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hThread, &code));
    EXPECT_EQ(code, 42u);
    SetLastError(0);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1)); // it has ended
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ExitCodeAtEnd(pi), 42u);
}

TEST(Process, ChildKilledBySignalNeverReadsAsSuccess) {
    w32test::TestMachine m;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("ExitWhenReleased", "0 " + ReleaseFile(m), pi));
    kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
    EXPECT_EQ(ExitCodeAtEnd(pi), 128u + SIGKILL);
}

// Starts a grandchild that waits for the file args[0] and exits 3; writes its pid to args[1].
W32_CHILD_ROLE(LeaveOrphan) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(proctest::AwaitFile(args.at(0)) ? 3 : 99);
    w32test::WriteHostFile(args.at(1), std::to_string(pid));
    return 0;
}

namespace {

// A running process that is not our child (its parent has gone), known by pid.
DWORD StartOrphan(const w32test::TestMachine& m, const std::string& release) {
    std::string pidFile = m.HostPath("orphan.pid");
    EXPECT_EQ(w32test::RunChild("LeaveOrphan", {release, pidFile}), 0);
    return static_cast<DWORD>(std::atoi(w32test::ReadHostFile(pidFile).c_str()));
}

constexpr DWORD kWatchAccess = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION;

} // namespace

TEST(Process, OpenProcessWaitsForAndTerminatesAnyHostProcess) {
    w32test::TestMachine m;
    DWORD pid = StartOrphan(m, ReleaseFile(m));
    ASSERT_GT(pid, 0u);
    HANDLE h = OpenProcess(kWatchAccess, FALSE, pid);
    ASSERT_NE(h, nullptr) << GetLastError();
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(h, 0));
    EXPECT_EQ(WaitForSingleObject(h, proctest::kPatienceMs), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST(Process, ExitCodeOfAProcessThatIsNotOursIsTheUnknownCode) {
    w32test::TestMachine m;
    DWORD pid = StartOrphan(m, ReleaseFile(m));
    HANDLE h = OpenProcess(kWatchAccess, FALSE, pid);
    ASSERT_NE(h, nullptr);
    w32test::WriteHostFile(ReleaseFile(m), "");
    EXPECT_EQ(WaitForSingleObject(h, proctest::kPatienceMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, k32::kUnknownExitCode);
    CloseHandle(h);
}

TEST(Process, OpenProcessOfOurChildSharesItsExitCode) {
    w32test::TestMachine m;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("ExitWhenReleased", "5 " + ReleaseFile(m), pi));
    HANDLE other = OpenProcess(kWatchAccess, FALSE, pi.dwProcessId);
    ASSERT_NE(other, nullptr);
    w32test::WriteHostFile(ReleaseFile(m), "");
    EXPECT_EQ(WaitForSingleObject(other, proctest::kPatienceMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(other, &code)); // reaps the child
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(ExitCodeAtEnd(pi), 5u); // the first handle knows it as well
    CloseHandle(other);
}

TEST(Process, HandleGrantsOnlyTheAccessItWasOpenedWith) {
    w32test::TestMachine m;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartRole("ExitWhenReleased", "0 " + ReleaseFile(m), pi));
    HANDLE terminateOnly = OpenProcess(PROCESS_TERMINATE, FALSE, pi.dwProcessId);
    HANDLE waitOnly = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
    ASSERT_TRUE(terminateOnly && waitOnly);
    DWORD code;
    EXPECT_FALSE(GetExitCodeProcess(terminateOnly, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(WaitForSingleObject(terminateOnly, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_FALSE(TerminateProcess(waitOnly, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(TerminateProcess(terminateOnly, 1));
    EXPECT_EQ(WaitForSingleObject(waitOnly, proctest::kPatienceMs), WAIT_OBJECT_0);
    CloseHandle(terminateOnly);
    CloseHandle(waitOnly);
    EXPECT_EQ(ExitCodeAtEnd(pi), 1u);
}

TEST(Process, OpenProcessOfNoProcessFails) {
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    for (DWORD pid : {0u, static_cast<DWORD>(gone)}) {
        SetLastError(0);
        EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, pid), nullptr) << pid;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << pid;
    }
}

TEST(Process, CurrentProcessPseudoHandle) {
    HANDLE self = GetCurrentProcess();
    EXPECT_EQ(self, reinterpret_cast<HANDLE>(-1));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(CloseHandle(self));
    EXPECT_EQ(GetCurrentProcess(), self); // still usable: closing it has no effect
    HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(opened);
}

namespace {

// A handle for a host descriptor, as a file or pipe handle of the platform is.
class DescriptorObject : public k32::KernelObject {
  public:
    explicit DescriptorObject(int fd) : fd_(fd) {}
    int HostDescriptor() const override { return fd_; }

  private:
    int fd_;
};

struct Pipe {
    int read = -1, write = -1;
    explicit Pipe(int flags = O_CLOEXEC) {
        int fds[2];
        EXPECT_EQ(pipe2(fds, flags), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        close(read);
        if (write >= 0)
            close(write);
    }
    void CloseWrite() {
        close(write);
        write = -1;
    }
    std::string ReadAll() {
        std::string all;
        char buf[256];
        ssize_t n;
        while ((n = ::read(read, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<size_t>(n));
        return all;
    }
};

// Starts the role with these standard output and error handles (null ones read as empty
// streams) and an empty standard input.
bool StartWithStandardHandles(const std::string& role, const std::string& arguments, HANDLE out,
                              HANDLE err, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    si.hStdError = err;
    proctest::Options o;
    o.inherit = TRUE;
    o.startup = &si;
    return StartRole(role, arguments, pi, o);
}

} // namespace

// Writes "kept" to every descriptor named in args that is open; exits with the count open.
W32_CHILD_ROLE(WriteToDescriptors) {
    int open = 0;
    for (const auto& a : args) {
        int fd = std::atoi(a.c_str());
        if (fcntl(fd, F_GETFD) >= 0) {
            ++open;
            if (write(fd, "kept", 4) != 4)
                return 90;
        }
    }
    return open;
}

TEST(Process, OnlyInheritableHandlesPassToTheChildAtTheirNumbers) {
    w32test::TestMachine m;
    Pipe leaky(0), inheritable, private_; // leaky lacks close-on-exec and is in no handle
    HANDLE h = k32::InsertHandle(std::make_shared<DescriptorObject>(inheritable.write), true);
    HANDLE p = k32::InsertHandle(std::make_shared<DescriptorObject>(private_.write), false);
    std::string fds = std::to_string(inheritable.write) + " " + std::to_string(private_.write) +
                      " " + std::to_string(leaky.write);
    PROCESS_INFORMATION pi;
    proctest::Options o;
    o.inherit = TRUE;
    ASSERT_TRUE(StartRole("WriteToDescriptors", fds, pi, o));
    EXPECT_EQ(ExitCodeAtEnd(pi), 1u);
    ASSERT_TRUE(StartRole("WriteToDescriptors", fds, pi)); // without inheritance: none
    EXPECT_EQ(ExitCodeAtEnd(pi), 0u);
    CloseHandle(h);
    CloseHandle(p);
    inheritable.CloseWrite();
    EXPECT_EQ(inheritable.ReadAll(), "kept");
}

// Writes args[0] to the standard output and args[1] to the standard error; the exit
// code counts the bytes the standard input held.
W32_CHILD_ROLE(UseStandardStreams) {
    if (write(1, args.at(0).data(), args[0].size()) < 0 ||
        write(2, args.at(1).data(), args[1].size()) < 0)
        return 90;
    char buf[64];
    ssize_t n = read(0, buf, sizeof buf);
    return n < 0 ? 91 : static_cast<int>(n);
}

TEST(Process, StandardHandlesBecomeTheChildsStreams) {
    w32test::TestMachine m;
    Pipe out, err;
    HANDLE hOut = k32::InsertHandle(std::make_shared<DescriptorObject>(out.write), true);
    HANDLE hErr = k32::InsertHandle(std::make_shared<DescriptorObject>(err.write), true);
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartWithStandardHandles("UseStandardStreams", "to-out to-err", hOut, hErr, pi));
    EXPECT_EQ(ExitCodeAtEnd(pi), 0u);
    CloseHandle(hOut);
    CloseHandle(hErr);
    out.CloseWrite();
    err.CloseWrite();
    EXPECT_EQ(out.ReadAll(), "to-out");
    EXPECT_EQ(err.ReadAll(), "to-err");
}

// Exits 0 when the environment holds exactly what the block gave (and the machine's prefix).
W32_CHILD_ROLE(CheckEnvironment) {
    const char* a = std::getenv("ALPHA");
    const char* prefix = std::getenv("W32_PREFIX");
    if (!a || std::string(a) != "one two" || std::getenv("PARENT_ONLY"))
        return 1;
    return prefix && std::string(prefix) == args.at(0) ? 0 : 2;
}

TEST(Process, EnvironmentBlockReplacesTheParentsButKeepsTheMachine) {
    w32test::TestMachine m;
    setenv("PARENT_ONLY", "x", 1);
    const char block[] = "ALPHA=one two\0=C:=C:\\ignored\0W32_TEST_ROLE=CheckEnvironment\0";
    std::string line = "\"" + proctest::SelfPath() + "\" " + m.Prefix();
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0,
                               const_cast<char*>(block), nullptr, &si, &pi));
    EXPECT_EQ(ExitCodeAtEnd(pi), 0u);
}

namespace {

std::mutex heldByAnotherThread;

// A static object whose destructor needs the lock that another thread of EndAs keeps.
struct DestructorMark {
    std::string path;
    ~DestructorMark() {
        std::lock_guard<std::mutex> guard(heldByAnotherThread);
        w32test::WriteHostFile(path, "ran");
    }
};

} // namespace

// Prints "kept" without flushing it, registers an atexit handler that writes args[0].atexit
// and a static object whose destructor writes args[0].destructor, then ends with 6 as
// args[1] says: "return" returns from main, "exitprocess" calls ExitProcess while another
// thread holds the lock that the static object's destructor would need.
W32_CHILD_ROLE(EndAs) {
    static std::string mark = args.at(0);
    std::atexit([] { w32test::WriteHostFile(mark + ".atexit", "ran"); });
    static DestructorMark destructorMark{mark + ".destructor"};
    std::printf("kept");
    if (args.at(1) == "return")
        return 6;
    std::thread([] {
        heldByAnotherThread.lock();
        for (;;)
            pause();
    }).detach();
    while (heldByAnotherThread.try_lock()) { // until the other thread has it
        heldByAnotherThread.unlock();
        std::this_thread::yield();
    }
    ExitProcess(6);
}

TEST(Process, ExitProcessEndsAtOnceWithoutTheExitHandlersThatReturningRuns) {
    w32test::TestMachine m;
    struct Case {
        const char* way;
        const char* exitHandlersRan;
    } cases[] = {{"exitprocess", ""}, {"return", "ran"}};
    for (const auto& c : cases) {
        std::string mark = m.HostPath(c.way);
        Pipe out;
        HANDLE hOut = k32::InsertHandle(std::make_shared<DescriptorObject>(out.write), true);
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(StartWithStandardHandles("EndAs", mark + " " + c.way, hOut, nullptr, pi));
        EXPECT_EQ(ExitCodeAtEnd(pi), 6u) << c.way;
        CloseHandle(hOut);
        out.CloseWrite();
        EXPECT_EQ(out.ReadAll(), "kept") << c.way << ": the standard output's buffer is written";
        EXPECT_EQ(w32test::ReadHostFile(mark + ".atexit"), c.exitHandlersRan) << c.way;
        EXPECT_EQ(w32test::ReadHostFile(mark + ".destructor"), c.exitHandlersRan) << c.way;
    }
}
