// The conformance harness: ok() checks, the todo_wine mark, scratch folders and child processes.
//
// A conformance program states the Win32 behaviour it expects, error codes included, as Windows
// documents it, and must pass on Windows, on Wine and on our platform alike. It uses nothing but
// the Win32 API and the C++ standard library, and it is a table of tests and a table of child
// roles:
//
//   int main(int argc, char** argv) { return conformance::Main(argc, argv, kTests, kRoles); }
//
// ok(condition, format, ...) prints file:line and the message when the condition is false and
// counts a failure. todo_wine in front of a check (or a block) marks one that Wine is known to
// get wrong, todo_wine_if(condition) one that it gets wrong in some cases; every mark says why
// in a comment. On Wine such a failure is counted apart, and a pass is a failure (the mark is
// stale); elsewhere the check is an ordinary one, and must pass.
//
// A child is this program run again, as "<program> child <role> <arguments...>". Its exit code
// is 0 when its checks passed and kChildFailed when one failed, unless the role ends the
// process with a code of its own. Children get the standard handles of their parent, so that
// what they print lands in the same log.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace conformance {

// Every wait for another process is bounded, so that a broken platform fails instead of
// hanging: kPatience for one step (an event that must come), kChildLimit for a child's whole
// run. Both are far above what they take on a loaded host.
constexpr DWORD kPatience = 20000;
constexpr DWORD kChildLimit = 90000;
// How long a check waits for something that must NOT happen (an event that nobody may get).
constexpr DWORD kQuietPeriod = 500;
// The exit codes of a child whose checks failed, and of one that did not end in time.
constexpr DWORD kChildFailed = 101;
constexpr DWORD kChildHung = 102;

struct Test {
    const char* name;
    void (*run)();
};
struct Role {
    const char* name;
    void (*run)(const std::vector<std::string>& args);
};

// --- Checks -------------------------------------------------------------------------------

struct Counts {
    std::atomic<long> checks{0}, failures{0}, todos{0};
    const char* role = nullptr; // the role of a child, for its messages
};
inline Counts& counts() {
    static Counts c;
    return c;
}
// The todo_wine marks around the calling thread's current check.
inline int& todoDepth() {
    static thread_local int depth = 0;
    return depth;
}

// Win32 integers of every width, for "%lld" in messages (DWORD is unsigned long on Windows).
template <class T> long long num(T value) {
    return static_cast<long long>(value);
}

// Wine gives itself away by the export that its ntdll has and Windows' has not.
inline bool OnWine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

inline void Print(const char* file, int line, const char* kind, const char* format, va_list args) {
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    const char* base = std::strrchr(file, '/');
    const char* back = std::strrchr(file, '\\');
    base = back > base ? back : base;
    std::printf("%s%s%s:%d: %s: %s\n", counts().role ? counts().role : "",
                counts().role ? ": " : "", base ? base + 1 : file, line, kind, message);
    std::fflush(stdout);
}

#if defined(__GNUC__)
#define CONFORMANCE_PRINTF_LIKE(text, first) __attribute__((format(printf, text, first)))
#else
#define CONFORMANCE_PRINTF_LIKE(text, first)
#endif

// One check: counts it, and prints the message at file:line when it fails.
inline bool Check(const char* file, int line, bool condition, const char* format, ...)
    CONFORMANCE_PRINTF_LIKE(4, 5);
inline bool Check(const char* file, int line, bool condition, const char* format, ...) {
    const DWORD lastError = GetLastError(); // a check never disturbs the code under test
    ++counts().checks;
    const bool todo = todoDepth() > 0 && OnWine();
    if (condition == !todo) {
        if (todo)
            ++counts().todos;
    } else {
        ++counts().failures;
        va_list args;
        va_start(args, format);
        Print(file, line, todo ? "Test succeeded inside todo block" : "Test failed", format, args);
        va_end(args);
    }
    SetLastError(lastError);
    return condition;
}

// Marks the checks made while it lives (todo_wine: of the statement that follows) as known to
// fail on Wine; inactive when constructed with false.
class TodoWine {
  public:
    explicit TodoWine(bool active = true) : active_(active) { todoDepth() += active_; }
    ~TodoWine() { todoDepth() -= active_; }
    TodoWine(const TodoWine&) = delete;
    TodoWine& operator=(const TodoWine&) = delete;
    bool Once() { return !done_ && (done_ = true); }

  private:
    int active_;
    bool done_ = false;
};

// --- Names and scratch space ----------------------------------------------------------------

// A name no other run of any program uses at the same time: "conformance-<pid>-<n>-<what>".
inline std::string UniqueName(const std::string& what) {
    static std::atomic<int> next{0};
    return "conformance-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++next) +
           "-" + what;
}

// A folder of its own below the temporary folder ("...\\conformance-<pid>-<n>-<what>\\"),
// removed with everything in it when the object goes.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& what);
    ~ScratchFolder() { RemoveTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The folder's path with its trailing backslash.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    static void RemoveTree(const std::string& folder);

  private:
    std::string path_;
};

inline ScratchFolder::ScratchFolder(const std::string& what) {
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp, length > 0 && length < MAX_PATH ? length : 0);
    if (!path_.empty() && path_.back() != '\\')
        path_ += '\\';
    path_ += UniqueName(what) + "\\";
    if (!CreateDirectoryA(path_.c_str(), nullptr))
        std::printf("cannot create the scratch folder %s (error %lu)\n", path_.c_str(),
                    static_cast<unsigned long>(GetLastError()));
}

inline void ScratchFolder::RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path + "\\");
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

// --- Files ----------------------------------------------------------------------------------

inline bool WriteWholeFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL wrote =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == content.size();
}

// The whole content of a file, or "<unreadable>" when it cannot be opened.
inline std::string ReadWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

// --- Events between processes ---------------------------------------------------------------

// Sets the named event; false when it does not exist.
inline bool SetNamedEvent(const std::string& name) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    BOOL set = event && SetEvent(event);
    if (event)
        CloseHandle(event);
    return set != FALSE;
}

// A manual-reset event of that name, which another process sets.
inline HANDLE NewNamedEvent(const std::string& name) {
    return CreateEventA(nullptr, TRUE, FALSE, name.c_str());
}

// --- Child processes ------------------------------------------------------------------------

inline std::string SelfPath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0);
}

// The folder of this program, with its trailing separator.
inline std::string SelfFolder() {
    std::string self = SelfPath();
    return self.substr(0, self.find_last_of("\\/") + 1);
}

// Starts a command line with our standard handles; the child's handles are closed by FinishChild.
inline bool StartProcess(PROCESS_INFORMATION& child, const std::string& commandLine,
                         DWORD flags = 0, const char* application = nullptr) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::memset(&child, 0, sizeof child);
    return CreateProcessA(application, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup, &child) != FALSE;
}

// The command line that runs this program, or a program beside it, in a child role.
inline std::string ChildCommand(const std::string& role, const std::string& args = "",
                                const std::string& program = "") {
    std::string path = program.empty() ? SelfPath() : SelfFolder() + program;
    return "\"" + path + "\" child " + role + (args.empty() ? "" : " " + args);
}

inline bool StartChild(PROCESS_INFORMATION& child, const std::string& role,
                       const std::string& args = "", DWORD flags = 0) {
    return StartProcess(child, ChildCommand(role, args), flags);
}

// Waits for a started child's end and closes its handles: its exit code, or kChildHung after
// it was killed for not ending within kChildLimit.
inline DWORD FinishChild(PROCESS_INFORMATION& child) {
    if (!child.hProcess)
        return kChildHung;
    DWORD code = kChildHung;
    if (WaitForSingleObject(child.hProcess, kChildLimit) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &code);
    else
        TerminateProcess(child.hProcess, kChildHung);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::memset(&child, 0, sizeof child);
    return code;
}

// Runs this program in a child role to its end: the child's exit code.
inline DWORD RunChild(const std::string& role, const std::string& args = "", DWORD flags = 0) {
    PROCESS_INFORMATION child;
    if (!StartChild(child, role, args, flags))
        return kChildHung;
    return FinishChild(child);
}

// --- The program ----------------------------------------------------------------------------

// The exit code of a child by its checks so far: for roles that end with ExitProcess.
inline UINT ChildExitCode() {
    return counts().failures ? kChildFailed : 0;
}

inline int RunProgram(int argc, char** argv, const Test* tests, size_t testCount, const Role* roles,
                      size_t roleCount) {
    if (argc >= 3 && std::strcmp(argv[1], "child") == 0) {
        for (const Role* role = roles; role != roles + roleCount; ++role) {
            if (std::strcmp(role->name, argv[2]) == 0) {
                counts().role = role->name;
                role->run(std::vector<std::string>(argv + 3, argv + argc));
                return static_cast<int>(ChildExitCode());
            }
        }
        std::printf("no child role %s\n", argv[2]);
        return static_cast<int>(kChildFailed);
    }
    for (const Test* test = tests; test != tests + testCount; ++test) {
        if (argc >= 2 && std::strcmp(argv[1], test->name) != 0)
            continue; // one test, when it is named
        long before = counts().failures;
        test->run();
        std::printf("%s: %s\n", test->name, counts().failures == before ? "passed" : "FAILED");
        std::fflush(stdout);
    }
    std::printf("%ld checks, %ld failures, %ld todo%s\n", counts().checks.load(),
                counts().failures.load(), counts().todos.load(), OnWine() ? " (on Wine)" : "");
    return counts().failures ? 1 : 0;
}

// The main of a program: runs its tests (the one named by argv[1], if any), or a child role.
template <size_t Tests, size_t Roles>
int Main(int argc, char** argv, const Test (&tests)[Tests], const Role (&roles)[Roles]) {
    return RunProgram(argc, argv, tests, Tests, roles, Roles);
}
template <size_t Tests> int Main(int argc, char** argv, const Test (&tests)[Tests]) {
    return RunProgram(argc, argv, tests, Tests, nullptr, 0);
}

// The same, for the WinMain of a GUI program: the words of its command line are its arguments
// (the program's path may be quoted; no argument of ours has blanks).
template <size_t Tests, size_t Roles>
int MainOfCommandLine(const Test (&tests)[Tests], const Role (&roles)[Roles]) {
    std::string line = GetCommandLineA();
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = line[i] == '"' ? line.find('"', i + 1) : line.find_first_of(" \t", i);
        end = end == std::string::npos ? line.size() : end;
        size_t start = line[i] == '"' ? i + 1 : i;
        words.push_back(line.substr(start, end - start));
        i = end + (end < line.size() && line[end] == '"' ? 1 : 0);
    }
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return RunProgram(static_cast<int>(words.size()), argv.data(), tests, Tests, roles, Roles);
}

} // namespace conformance

#define ok(condition, ...) ::conformance::Check(__FILE__, __LINE__, (condition), __VA_ARGS__)
#define todo_wine_if(known) for (::conformance::TodoWine todo_wine_(known); todo_wine_.Once();)
#define todo_wine todo_wine_if(true)
using conformance::num;
