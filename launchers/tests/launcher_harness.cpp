// The launcher tests' machine: installation, stand-ins, the launcher's run and what it left behind.
#include "launcher_harness.h"

#include "host/paths.h"
#include "shell32/shelljournal.h"
#include "testmachine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace launchertest {

const char* const kConsoleAddress = "https://127.0.0.1:8443/vornat/login.jsp";

namespace {

const char* const kNotesPath = "C:\\stand-in.log";
const char* const kPlanVariable = "LAUNCHER_TEST_PLAN";

void WriteKey(bool withDirectory) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (withDirectory)
        RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\Inst"), 8);
    RegCloseKey(key);
}

// The variables a launcher needs to run here, and the stand-in's role and plan.
std::string EnvironmentBlock(const std::string& role, const std::string& plan) {
    std::string block;
    for (const char* name : {"PATH", "HOME", "TMPDIR", "W32_PREFIX", "LD_LIBRARY_PATH",
                             "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            block += std::string(name) + "=" + value + '\0';
    }
    block += "W32_TEST_ROLE=" + role + '\0';
    block += std::string(kPlanVariable) + "=" + plan + '\0';
    return block + '\0';
}

} // namespace

void LayOutInstallation(Key key) {
    if (key != Key::Missing)
        WriteKey(key == Key::Directory);
    CreateDirectoryA("C:\\Inst", nullptr);
    CreateDirectoryA("C:\\Inst\\bin", nullptr);
    w32test::WriteHostFile(host::ToHostPath("C:\\Inst\\bin\\vornat.conf"),
                           "https port=8443\r\ncontext root=/vornat/\r\n");
}

void SetPendingRename() {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "System\\CurrentControlSet\\Control\\Session Manager", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char renames[] = "\\??\\C:\\Inst\\parser.jar\0\\??\\C:\\INST\\CONFLICTS\\PARSER.JAR\0\0";
    RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(renames), sizeof renames - 1);
    RegCloseKey(key);
}

void LinkProgram(const std::string& hostProgram, const std::string& windowsPath) {
    std::error_code error;
    std::filesystem::create_symlink(hostProgram, host::ToHostPath(windowsPath), error);
    ASSERT_FALSE(error) << windowsPath << ": " << error.message();
}

void PlaceStandIn(const char* windowsPath) {
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    LinkProgram(self, windowsPath);
}

HeldEvent::HeldEvent(const char* name) : event_(CreateEventA(nullptr, FALSE, FALSE, name)) {
    EXPECT_NE(event_, nullptr) << name;
}

HeldEvent::~HeldEvent() {
    if (event_)
        CloseHandle(event_);
}

LauncherRun RunLauncher(const std::string& hostProgram, const char* currentDirectory,
                        const std::string& role, const std::string& plan, DWORD limitMs) {
    LauncherRun run;
    std::string environment = EnvironmentBlock(role, plan);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    run.startTick = GetTickCount();
    run.started = CreateProcessA(hostProgram.c_str(), nullptr, nullptr, nullptr, FALSE, 0,
                                 &environment[0], currentDirectory, &startup, &process) != 0;
    if (!run.started) {
        ADD_FAILURE() << hostProgram << " did not start: " << GetLastError();
        return run;
    }
    if (WaitForSingleObject(process.hProcess, limitMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << hostProgram << " still runs after " << limitMs << " ms";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    run.endTick = GetTickCount();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

void NoteStandIn(const std::string& what, const std::string& value) {
    std::ofstream out(host::ToHostPath(kNotesPath), std::ios::app);
    out << what << ' ' << value << '\n';
}

void NoteStandIn(const std::string& what, DWORD value) {
    NoteStandIn(what, std::to_string(value));
}

std::map<std::string, std::string> StandInNotes() {
    std::map<std::string, std::string> notes;
    std::istringstream lines(w32test::ReadHostFile(host::ToHostPath(kNotesPath)));
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        if (space != std::string::npos)
            notes.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return notes;
}

void ReleaseStandIn() {
    auto held = [] {
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VornatShutdownEvent");
        if (!event)
            return false;
        SetEvent(event);
        CloseHandle(event);
        return true;
    };
    EXPECT_TRUE(w32test::WaitUntil([&] { return !held(); }, 5000)) << "the stand-in does not end";
}

std::map<std::string, long> StandInPlan() {
    const char* text = std::getenv(kPlanVariable);
    return ParsePlan(text ? text : "");
}

std::map<std::string, long> ParsePlan(const std::string& text) {
    std::map<std::string, long> plan;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        size_t equals = item.find('=');
        if (equals != std::string::npos)
            plan[item.substr(0, equals)] = std::atol(item.c_str() + equals + 1);
    }
    return plan;
}

void SleepUntil(DWORD tick) {
    LONG left = static_cast<LONG>(tick - GetTickCount());
    if (left > 0)
        Sleep(static_cast<DWORD>(left));
}

std::vector<std::string> OpenedFiles() {
    std::vector<std::string> files;
    for (const auto& record : shell::ReadShellJournal())
        files.push_back(record.file);
    return files;
}

std::vector<std::string> MessagesShown() {
    std::vector<std::string> shown;
    for (const auto& box : msgbox::ReadMessageBoxJournal())
        shown.push_back(box.caption + "|" + box.text + "|" + box.icon);
    return shown;
}

} // namespace launchertest
