// Conformance of processes: command lines as the child sees them, exit codes, missing programs,
// and the Tool Help walk.
#include "conformance.h"

#include <tlhelp32.h>

#include <cstdlib>

namespace {

static_assert(STILL_ACTIVE == 259 && ERROR_FILE_NOT_FOUND == 2 && ERROR_NO_MORE_FILES == 18 &&
                  ERROR_BAD_LENGTH == 24,
              "the codes as Windows defines them");

// Child: writes to the file args[0] its command line, its process id and the arguments that
// follow the file's name, one a line.
void EchoLineRole(const std::vector<std::string>& args) {
    std::string text =
        std::string(GetCommandLineA()) + "\n" + std::to_string(GetCurrentProcessId()) + "\n";
    for (size_t i = 1; i < args.size(); ++i)
        text += args[i] + "\n";
    ok(conformance::WriteWholeFile(args.at(0), text), "cannot write %s", args.at(0).c_str());
}

// A child's command line is the text given to CreateProcessA, and its C runtime splits it by
// the rules of blanks, quotes and backslashes.
void TestCommandLines() {
    conformance::ScratchFolder folder("lines");
    const std::string out = folder / "line.txt";
    struct Case {
        const char* arguments;
        const char* split; // the arguments as the child's main sees them, one a line
    } cases[] = {
        {"plain words", "plain\nwords\n"},
        {"\"with blanks\" x", "with blanks\nx\n"},
        {"  many   blanks\tand\ttabs  ", "many\nblanks\nand\ntabs\n"},
        {"a\\\"b", "a\"b\n"},
        {"\"ends in\\\\\" next", "ends in\\\nnext\n"},
        {"back\\\\slashes\\ stay", "back\\\\slashes\\\nstay\n"},
        {"\"\" empty", "\nempty\n"},
        {"in\"side quo\"tes", "inside quotes\n"},
    };
    const std::string head = "\"" + conformance::SelfPath() + "\" child echo-line \"" + out + "\"";
    for (const Case& c : cases) {
        const std::string line = head + " " + c.arguments;
        DeleteFileA(out.c_str());
        PROCESS_INFORMATION child;
        ok(conformance::StartProcess(child, line), "%s: cannot start it (error %lld)", c.arguments,
           num(GetLastError()));
        const DWORD pid = child.dwProcessId;
        ok(conformance::FinishChild(child) == 0, "%s: the child failed", c.arguments);
        const std::string expected = line + "\n" + std::to_string(pid) + "\n" + c.split;
        const std::string echoed = conformance::ReadWholeFile(out);
        ok(echoed == expected, "%s: the child saw\n%s\nwant\n%s", c.arguments, echoed.c_str(),
           expected.c_str());
    }

    // With the program named apart, the command line is passed on as it is, its first word too.
    const std::string line = "any-name.exe child echo-line \"" + out + "\" x";
    const std::string self = conformance::SelfPath();
    PROCESS_INFORMATION child;
    ok(conformance::StartProcess(child, line, 0, self.c_str()),
       "with lpApplicationName: cannot start it (error %lld)", num(GetLastError()));
    const DWORD pid = child.dwProcessId;
    ok(conformance::FinishChild(child) == 0, "with lpApplicationName: the child failed");
    const std::string expected = line + "\n" + std::to_string(pid) + "\nx\n";
    const std::string echoed = conformance::ReadWholeFile(out);
    ok(echoed == expected, "with lpApplicationName: the child saw\n%s\nwant\n%s", echoed.c_str(),
       expected.c_str());
}

// Child: waits for the event args[0], then ends with ExitProcess(args[1]).
void ExitWithRole(const std::vector<std::string>& args) {
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, args.at(0).c_str());
    ok(WaitForSingleObject(release, conformance::kChildLimit) == WAIT_OBJECT_0, "never released");
    CloseHandle(release);
    ExitProcess(static_cast<UINT>(std::strtoul(args.at(1).c_str(), nullptr, 0)));
}

// GetExitCodeProcess gives STILL_ACTIVE while the process runs, then the code it ended with.
void TestExitCodes() {
    struct Case {
        const char* what;
        UINT code;
        bool terminate;
    } cases[] = {
        {"ExitProcess(0)", 0, false},
        {"ExitProcess(3)", 3, false},
        {"ExitProcess(200)", 200, false},
        {"TerminateProcess(42)", 42, true},
    };
    for (const Case& c : cases) {
        const std::string releaseName = conformance::UniqueName("release");
        HANDLE release = conformance::NewNamedEvent(releaseName);
        PROCESS_INFORMATION child;
        ok(conformance::StartChild(child, "exit-with", releaseName + " " + std::to_string(c.code)),
           "%s: cannot start it", c.what);
        DWORD code = 0;
        ok(GetExitCodeProcess(child.hProcess, &code) && code == STILL_ACTIVE,
           "%s: a running child's exit code is %lld, want 259", c.what, num(code));
        if (c.terminate)
            ok(TerminateProcess(child.hProcess, c.code), "%s: failed with %lld", c.what,
               num(GetLastError()));
        else
            SetEvent(release);
        ok(WaitForSingleObject(child.hProcess, conformance::kChildLimit) == WAIT_OBJECT_0,
           "%s: the child never ended", c.what);
        ok(GetExitCodeProcess(child.hProcess, &code) && code == c.code,
           "%s: exit code %lld, want %lld", c.what, num(code), num(c.code));
        if (c.terminate) {
            SetLastError(0xdeadbeef);
            BOOL terminated = TerminateProcess(child.hProcess, 1);
            // Wine lets TerminateProcess of an ended process succeed.
            todo_wine ok(!terminated && GetLastError() == ERROR_ACCESS_DENIED,
                         "TerminateProcess of an ended process gave %d, error %lld, want 5",
                         terminated, num(GetLastError()));
        }
        conformance::FinishChild(child);
        CloseHandle(release);
    }
}

void TestMissingPrograms() {
    conformance::ScratchFolder folder("missing");
    const std::string missingProgram = folder / "missing.exe";
    const std::string inMissingFolder = folder / "Missing Folder\\program.exe";
    struct Case {
        std::string line;
        const char* application;
        DWORD error;
    } cases[] = {
        {"\"" + missingProgram + "\" x", nullptr, ERROR_FILE_NOT_FOUND},
        {"conformance-missing-program x", nullptr, ERROR_FILE_NOT_FOUND},
        // The program of a command line is searched for; a missing folder is no path to search.
        {"\"" + inMissingFolder + "\"", nullptr, ERROR_FILE_NOT_FOUND},
        {"program x", inMissingFolder.c_str(), ERROR_PATH_NOT_FOUND},
        {"missing x", missingProgram.c_str(), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION child;
        SetLastError(0xdeadbeef);
        bool started = conformance::StartProcess(child, c.line, 0, c.application);
        ok(!started, "%s started", c.line.c_str());
        ok(GetLastError() == c.error, "%s: error %lld, want %lld", c.line.c_str(),
           num(GetLastError()), num(c.error));
        if (started)
            conformance::FinishChild(child);
    }
}

// Child: stays until the event args[0] is set.
void StayRole(const std::vector<std::string>& args) {
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, args.at(0).c_str());
    ok(WaitForSingleObject(release, conformance::kChildLimit) == WAIT_OBJECT_0, "never released");
    CloseHandle(release);
}

// The file name of this program as the process list names it: a program file without an
// extension (a host program of our platform standing for "X.exe") is X.exe.
std::string OwnExeName() {
    std::string self = conformance::SelfPath();
    std::string name = self.substr(self.find_last_of("\\/") + 1);
    bool exe = name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".exe") == 0;
    return exe ? name : name + ".exe";
}

// A snapshot lists a child started before it, under the file name of its program on the NT
// family, with its parent; the walk ends with ERROR_NO_MORE_FILES.
void TestToolhelpFindsChild() {
    const std::string releaseName = conformance::UniqueName("release");
    HANDLE release = conformance::NewNamedEvent(releaseName);
    PROCESS_INFORMATION child;
    ok(conformance::StartChild(child, "stay", releaseName), "cannot start the child");
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ok(snapshot != INVALID_HANDLE_VALUE, "no snapshot (error %lld)", num(GetLastError()));
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    bool found = false, self = false;
    BOOL more = Process32First(snapshot, &entry);
    for (; more; more = Process32Next(snapshot, &entry)) {
        self = self || entry.th32ProcessID == GetCurrentProcessId();
        if (entry.th32ProcessID != child.dwProcessId)
            continue;
        found = true;
        ok(lstrcmpiA(entry.szExeFile, OwnExeName().c_str()) == 0, "the child is named %s, want %s",
           entry.szExeFile, OwnExeName().c_str());
        ok(entry.th32ParentProcessID == GetCurrentProcessId(), "the child's parent is %lld",
           num(entry.th32ParentProcessID));
        ok(entry.cntThreads >= 1, "the child has %lld threads", num(entry.cntThreads));
    }
    ok(GetLastError() == ERROR_NO_MORE_FILES, "the walk ended with error %lld",
       num(GetLastError()));
    ok(found, "the snapshot lacks the child %lld", num(child.dwProcessId));
    ok(self, "the snapshot lacks the calling process");
    CloseHandle(snapshot);
    SetEvent(release);
    ok(conformance::FinishChild(child) == 0, "the child failed");
    CloseHandle(release);
}

// Process32First takes only a record whose size member says PROCESSENTRY32 or more.
void TestToolhelpEntrySize() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ok(snapshot != INVALID_HANDLE_VALUE, "no snapshot (error %lld)", num(GetLastError()));
    PROCESSENTRY32 entry;
    for (DWORD size : {0ul, static_cast<unsigned long>(sizeof entry - 1)}) {
        std::memset(&entry, 0, sizeof entry);
        entry.dwSize = size;
        SetLastError(0xdeadbeef);
        BOOL walked = Process32First(snapshot, &entry);
        ok(!walked, "Process32First took dwSize %lld", num(size));
        // Wine names the short record ERROR_INSUFFICIENT_BUFFER.
        todo_wine ok(GetLastError() == ERROR_BAD_LENGTH, "dwSize %lld: error %lld, want 24",
                     num(size), num(GetLastError()));
    }
    entry.dwSize = sizeof entry;
    ok(Process32First(snapshot, &entry), "Process32First with the size: error %lld",
       num(GetLastError()));
    CloseHandle(snapshot);
}

const conformance::Test kTests[] = {
    {"command_lines", TestCommandLines},
    {"exit_codes", TestExitCodes},
    {"missing_programs", TestMissingPrograms},
    {"toolhelp_finds_child", TestToolhelpFindsChild},
    {"toolhelp_entry_size", TestToolhelpEntrySize},
};
const conformance::Role kRoles[] = {
    {"echo-line", EchoLineRole},
    {"exit-with", ExitWithRole},
    {"stay", StayRole},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests, kRoles);
}
