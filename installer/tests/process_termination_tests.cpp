// Ending VornatService.exe on the machine's own process list: Tool Help on the NT family and on
// Windows 95/98/Me, the process-status library on NT 4.0, missing libraries and functions, a
// failed walk, and a process of another user that refuses to be ended.
#include "ProcessTermination.h"
#include "ProcessWalk.h"
#include "testmachine.h"

#include "host/faults.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char kTools[] = "Program Files\\Tools";

// A program of the machine named <name>.exe: a copy of the host's sleep, run until it is ended.
class Program {
  public:
    Program(const std::string& name) {
        std::string line = "\"C:\\" + std::string(kTools) + "\\" + name + ".exe\" 600";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &info_) != FALSE;
    }
    ~Program() {
        if (!started_)
            return;
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 10000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return started_; }
    DWORD Id() const { return info_.dwProcessId; }
    // Ended with the installation's exit code 0 within the real milliseconds.
    bool EndedByInstaller(DWORD limitMs) const {
        DWORD code = STILL_ACTIVE;
        return WaitForSingleObject(info_.hProcess, limitMs) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(info_.hProcess, &code) && code == 0;
    }
    bool StillRuns() const { return WaitForSingleObject(info_.hProcess, 300) == WAIT_TIMEOUT; }

  private:
    PROCESS_INFORMATION info_ = {};
    bool started_ = false;
};

// Places the host's sleep as each program of the machine, runnable by every user.
void PlacePrograms(const w32test::TestMachine& machine, const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    for (const auto& name : names) {
        const std::string host = machine.HostPath(std::string(kTools) + "\\" + name);
        fs::create_directories(fs::path(host).parent_path());
        fs::copy_file("/bin/sleep", host, fs::copy_options::skip_existing);
        fs::permissions(host, fs::perms::owner_all | fs::perms::others_read |
                                  fs::perms::others_exec | fs::perms::group_read |
                                  fs::perms::group_exec);
    }
}

struct TerminationCase {
    const char* name;
    const char* config;
    std::vector<std::string> programs; // started in this order
    std::vector<bool> ended;           // which of them the installation ends
    bool failWalk;                     // the machine's process list cannot be read
    LONG answer;
};

const TerminationCase kCases[] = {
    {"XpEndsOnlyTheFirstOfTwo",
     "version = xp\n",
     {"VornatService", "VornatService"},
     {true, false},
     false,
     1},
    {"XpLowerCaseNameMatches", "version = xp\n", {"vornatservice"}, {true}, false, 1},
    {"XpOtherProgramsStay",
     "version = xp\n",
     {"VornatServer", "VornatService", "java"},
     {false, true, false},
     false,
     1},
    {"XpWalkGoesPastAnNtvdmWithoutTasks",
     "version = xp\n",
     {"ntvdm", "VornatService"},
     {false, true},
     false,
     1},
    {"XpWithoutVdmdbgVisitsNothing",
     "version = xp\nmissing = VDMDBG.DLL\n",
     {"VornatService"},
     {false},
     false,
     1},
    {"XpWithoutToolHelpVisitsNothing",
     "version = xp\nmissing = KERNEL32.DLL!CreateToolhelp32Snapshot\n",
     {"VornatService"},
     {false},
     false,
     1},
    {"XpFailedSnapshotAnswers0", "version = xp\n", {"VornatService"}, {false}, true, 0},
    {"Nt4EndsOnlyTheFirstOfTwo",
     "version = nt4\n",
     {"VornatService", "VornatService"},
     {true, false},
     false,
     1},
    {"Nt4WithoutPsapiEndsNothing",
     "version = nt4\nmissing = PSAPI.DLL\n",
     {"VornatService"},
     {false},
     false,
     1},
    {"Nt4LackingGetModuleBaseNameEndsNothing",
     "version = nt4\nmissing = PSAPI.DLL!GetModuleBaseNameA\n",
     {"VornatService"},
     {false},
     false,
     1},
    // Windows 98's Tool Help names each process by its full path, which is not the name.
    {"Windows98NamesFullPaths", "version = 98\n", {"VornatService"}, {false}, false, 1},
};

void PrintTo(const TerminationCase& c, std::ostream* out) {
    *out << c.name;
}

class Termination : public ::testing::TestWithParam<TerminationCase> {};

TEST_P(Termination, EndsTheFirstVornatServiceOnly) {
    const TerminationCase& c = GetParam();
    w32test::TestMachine machine(c.config);
    PlacePrograms(machine, c.programs);
    std::vector<std::unique_ptr<Program>> running;
    for (const auto& name : c.programs) {
        running.push_back(std::make_unique<Program>(name));
        ASSERT_TRUE(running.back()->Started()) << name << ": " << GetLastError();
    }
    if (c.failWalk)
        host::InjectFault(host::HostCall::Opendir, EACCES);
    LONG answer = TerminateServerServiceProcess();
    host::ClearFaults();
    EXPECT_EQ(answer, c.answer);
    for (size_t i = 0; i < running.size(); ++i) {
        if (c.ended[i]) {
            EXPECT_TRUE(running[i]->EndedByInstaller(10000)) << i << " " << c.programs[i];
        }
    }
    for (size_t i = 0; i < running.size(); ++i) {
        if (!c.ended[i]) {
            EXPECT_TRUE(running[i]->StillRuns()) << i << " " << c.programs[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, Termination, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TerminationCase>& info) {
                             return std::string(info.param.name);
                         });

// Counts the processes the walk visits and notes whether it met the one in userData.
struct Tally {
    DWORD sought;
    int visited;
    bool met;
};

LONG WINAPI CountProcess(DWORD processId, WORD task16, const char* name, LPARAM userData) {
    Tally* tally = reinterpret_cast<Tally*>(userData);
    ++tally->visited;
    tally->met = tally->met || processId == tally->sought;
    return 1;
}

TEST(ProcessWalk, Nt4ReadsAListOfMoreThan256Ids) {
    w32test::TestMachine machine("version = nt4\n");
    PlacePrograms(machine, {"filler"});
    std::vector<std::unique_ptr<Program>> fillers;
    for (int i = 0; i < 300; ++i) {
        fillers.push_back(std::make_unique<Program>("filler"));
        ASSERT_TRUE(fillers.back()->Started()) << i;
    }
    Program last("filler");
    ASSERT_TRUE(last.Started());
    Tally tally = {last.Id(), 0, false};
    EXPECT_EQ(EnumerateProcesses(CountProcess, reinterpret_cast<LPARAM>(&tally)), 1);
    EXPECT_GE(tally.visited, 302); // the fillers, the last one and this test
    EXPECT_TRUE(tally.met) << "the last process started is at the end of the list";
}

// The administrator holds the debug and the shutdown privilege; a user only the shutdown one.
struct PrivilegeCase {
    const char* privilege;
    bool administrator, user;
};
const PrivilegeCase kPrivileges[] = {
    {"SeDebugPrivilege", true, false},
    {"SeShutdownPrivilege", true, true},
    {"SeNoSuchPrivilege", false, false},
};

int PrivilegeMismatches(bool administrator) {
    int mismatches = 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return 100;
    for (const auto& p : kPrivileges) {
        bool expected = administrator ? p.administrator : p.user;
        for (bool enable : {true, false}) {
            if (EnablePrivilege(token, p.privilege, enable) != expected) {
                std::fprintf(stderr, "%s %s: not %d\n", enable ? "enable" : "disable", p.privilege,
                             expected);
                ++mismatches;
            }
        }
    }
    CloseHandle(token);
    return mismatches;
}

W32_CHILD_ROLE(PrivilegesAsUser) {
    return w32test::BecomeNobody() ? PrivilegeMismatches(false) : 100;
}

TEST(EnablePrivilege, SucceedsOnlyForAPrivilegeTheTokenHolds) {
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    EXPECT_EQ(PrivilegeMismatches(true), 0);
    EXPECT_EQ(w32test::RunChild("PrivilegesAsUser"), 0);
}

// As a user: the administrator's VornatService.exe refuses to be ended, and the walk ends there,
// before the user's own.
W32_CHILD_ROLE(TerminationAsUser) {
    if (!w32test::BecomeNobody())
        return 100;
    Program own("VornatService");
    if (!own.Started())
        return 101;
    if (TerminateServerServiceProcess() != 1)
        return 102;
    return own.StillRuns() ? 0 : 103;
}

TEST(ProcessTermination, AnotherUsersProcessThatRefusesTheAccessStaysAlive) {
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    PlacePrograms(machine, {"VornatService"});
    Program administrators("VornatService");
    ASSERT_TRUE(administrators.Started());
    EXPECT_EQ(w32test::RunChild("TerminationAsUser"), 0);
    EXPECT_TRUE(administrators.StillRuns());
}

} // namespace
