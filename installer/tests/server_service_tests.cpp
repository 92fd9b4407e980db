// The Vornat Server service against the machine's service manager: created once on the chosen
// database's service, the libraries relocated before its start, and no start while a library
// move waits for the restart.
#include "InstallerState.h"
#include "ProgressWindow.h"
#include "ServerService.h"
#include "ServiceControl.h"
#include "sequence_machine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using installertest::SequenceHost;
using installertest::SequenceMachine;
using installertest::SettingsOf;

const char kServer[] = "Vornat Server";
const char kServerBinary[] = "C:\\Vornat\\bin\\VornatService.exe";
// The quotes tell the two apart: a service the fixture made carries them, while one created by the
// step has the bare path of kServerBinary.
const char kExistingBinary[] = "\"C:\\Vornat\\bin\\VornatService.exe\""; // the test's own
const char* const kStarting = installertest::kStartingVornat;
const char* const kInstalling = installertest::kInstallingServer;

// A machine of the NT family with its manager, both database services to depend on, a
// conflicting library in the runtime, and a progress window.
class ServerStep : public installertest::StepWindow {
  public:
    explicit ServerStep(const std::string& installDir = "C:\\Vornat")
        : m("clock = 10\n", true, installDir) {
        // Both globals are shared by every test in the program, so they are set afresh here and
        // nothing from an earlier case carries over.
        serviceApi = ServiceApi{};
        installerState =
            InstallerState{m.host.Operations(), nullptr, true, 3306, false, false, false, false};
        // The manager has to answer before the two database services can be created in it.
        EXPECT_TRUE(m.daemon->Ready()) << m.daemon->Answer();
        EXPECT_TRUE(installertest::CreateTestService("MySQL Server", "mysql\\bin\\mysqld-nt.exe"));
        EXPECT_TRUE(installertest::CreateTestService("postmaster", "psql\\bin\\cygrunsrv.exe"));
        m.AddConflictingLibrary();
        window = CreateProgressWindow(nullptr);
    }
    // Hides the base's template and hands it the step under test. True means that the step failed.
    bool Run() { return StepWindow::Run(InstallServerService); }

    // The base is constructed before this member, so the window can only be created in the
    // constructor body, once the machine is there.
    SequenceMachine m;
};

struct ServerCase {
    const char* name;
    LONG database;
    // Also serves as the row's identity: the test compares this pointer to decide what to expect,
    // so a new arrangement may have to be added to those comparisons.
    void (*arrange)(SequenceMachine&);
    bool failed;
    std::vector<std::string> boxes;
    const char* dependencies; // of the service afterwards; null when there is none
    const char* started;      // the services started during the step
    bool serverStarted;
    const char* status;
};

void PrintTo(const ServerCase& c, std::ostream* out) {
    *out << c.name;
}

void NothingBefore(SequenceMachine&) {}

// The dependency list must end with two nulls: one is written out, the other is the literal's own
// terminator.
void ServerInstalledOnPostmaster(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService(kServer, "bin\\VornatService.exe", "", "postmaster\0"));
}

// Starting the server starts postmaster too, so both have noted a start before the step runs.
void ServerRunning(SequenceMachine& m) {
    ServerInstalledOnPostmaster(m);
    ASSERT_TRUE(installertest::StartTestService(kServer));
}

// The clash is in the display name only. The service name differs, so looking up "Vornat Server"
// afterwards finds no service.
void ServerNameTaken(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService("VornatService", "bin\\VornatService.exe", kServer));
}

void LibraryMoveDeferred(SequenceMachine& m) {
    m.DeferLibraryMove();
}

// Creating a service does not check that its program exists, so the failure shows only at the
// start, after the dependency has been started.
void ServiceProgramMissing(SequenceMachine& m) {
    m.RemoveProgram("bin\\VornatService.exe");
}

const char kOnMySql[] = "MySQL Server;";
const char kOnPostmaster[] = "postmaster;";

// clang-format off
const ServerCase kServerCases[] = {
    {"MySqlChosen", 1, NothingBefore, false, {}, kOnMySql, "MySQL Server;Vornat Server;", true,
     kStarting},
    {"PostgreSqlChosen", 2, NothingBefore, false, {}, kOnPostmaster, "postmaster;Vornat Server;",
     true, kStarting},
    {"NoDatabaseChosen", 0, NothingBefore, false, {}, kOnMySql, "MySQL Server;Vornat Server;", true,
     kStarting},
    {"ExistingStoppedIsStartedNotCreatedAgain", 1, ServerInstalledOnPostmaster, false, {},
     kOnPostmaster, "postmaster;Vornat Server;", true, kStarting},
    {"ExistingRunningCannotBeStarted", 1, ServerRunning, true, {"Couldn't start Vornat server"},
     kOnPostmaster, "", false, kStarting},
    {"NameShownByAnotherService", 1, ServerNameTaken, true,
     {"Couldn't create Vornat Server service"}, nullptr, "", false, kInstalling},
    {"LibraryMoveLeftForTheRestart", 1, LibraryMoveDeferred, false, {}, kOnMySql, "", false,
     kInstalling},
    {"ProgramMissing", 2, ServiceProgramMissing, true, {"Couldn't start Vornat server"},
     kOnPostmaster, "postmaster;", false, kStarting},
};
// clang-format on

class ServerService : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerService, IsCreatedOnItsDatabaseAndStartedAfterTheLibrariesMoved) {
    const ServerCase& c = GetParam();
    ServerStep step;
    // Must follow the fixture's construction, which sets the host's variables for MySQL. 2 selects
    // postmaster; 1 and 0 both give MySQL Server.
    SequenceHost::numbers["<Database>"] = c.database;
    c.arrange(step.m);
    // A failed ASSERT in an arrangement returns only from that function, so the test has to stop
    // itself.
    if (HasFatalFailure())
        return;
    // Counted after the arrangement, so that starts made there, as in ServerRunning, are not taken
    // for the step's own.
    const size_t startsBefore = step.m.Starts().size();
    EXPECT_EQ(step.Run(), c.failed);
    EXPECT_EQ(installertest::SevereBoxes(step.window), c.boxes);
    EXPECT_EQ(step.Status(), c.status);
    EXPECT_EQ(installerState.serverStarted, c.serverStarted);
    EXPECT_EQ(step.m.StartedServices(c.started, startsBefore), c.started);
    if (c.serverStarted) {
        EXPECT_GE(step.elapsed, 500u);
    }
    // Also after a failed creation: the server must never meet the libraries.
    EXPECT_TRUE(step.m.LibraryMoved() || installerState.rebootRequired);
    EXPECT_EQ(installerState.rebootRequired, c.arrange == LibraryMoveDeferred);

    installertest::ServiceSettings s = SettingsOf(kServer);
    // Fatal, because the settings below mean nothing if the service's presence is not as expected.
    ASSERT_EQ(s.found, c.dependencies != nullptr);
    if (!c.dependencies)
        return;
    EXPECT_EQ(s.dependencies, c.dependencies);
    // An existing service keeps its own binary and dependencies: with database 1 chosen, the one
    // installed on postmaster still depends on postmaster.
    const bool existed = c.arrange == ServerInstalledOnPostmaster || c.arrange == ServerRunning;
    EXPECT_EQ(s.binary, existed ? kExistingBinary : kServerBinary);
    EXPECT_EQ(s.account, "LocalSystem");
    EXPECT_EQ(s.displayName, kServer);
    // Checked only where the step created the service; the fixture's own services start on demand,
    // not automatically.
    if (c.arrange == NothingBefore || c.arrange == LibraryMoveDeferred ||
        c.arrange == ServiceProgramMissing) {
        EXPECT_EQ(s.type, DWORD(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(s.start, DWORD(SERVICE_AUTO_START));
        EXPECT_EQ(s.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerService, ::testing::ValuesIn(kServerCases),
                         [](const ::testing::TestParamInfo<ServerCase>& info) {
                             // The name becomes part of the test's name, so each row needs a
                             // unique one made of letters and digits.
                             return std::string(info.param.name);
                         });

// The command line stays unquoted, so a folder with a blank is split there: the manager runs
// the first word's program, C:\Vornat.exe, which is not there, rather than guessing further.
TEST(ServerServiceInAFolderWithABlank, FailsToStartWithTheManagersErrorAndRunsNoProgram) {
    ServerStep step("C:\\Vornat Server");
    EXPECT_TRUE(step.Run());
    EXPECT_EQ(installertest::SevereBoxes(step.window),
              std::vector<std::string>{"Couldn't start Vornat server"});
    // The whole path is stored as given; it is split at the blank only when the manager starts it.
    EXPECT_EQ(SettingsOf(kServer).binary, "C:\\Vornat Server\\bin\\VornatService.exe");
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, kServer, SERVICE_START);
    // Started once more directly, because the step's message box does not carry the manager's
    // error code.
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // Counted from the first note, as the fixture starts nothing. MySQL Server appears once
    // despite two attempts, since it was already running at the second.
    EXPECT_EQ(step.m.StartedServices("MySQL Server;"), "MySQL Server;")
        << "its dependency started, it never";
}

} // namespace
