// The built ServiceLauncher on a fast machine clock with its own service manager: "Vornat Server"
// is a stand-in service on cue, and StartServer.exe our stand-in or a recording one.
#include "launcher_harness.h"

#include "scm/tests/scm_testing.h"
#include "testmachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace launchertest;

namespace {

const char* const kServiceName = "Vornat Server";
const long kPoll = 250;
// What two process ends, a few requests to the service manager and the wake-up of a waiter
// may take on a loaded host, in machine time on the machine's clock of 100 (more in a sanitizer
// build, whose processes end slower).
const long kSlack = LAUNCHER_TEST_SLACK_MS * 100;
// StartServer's own patience with a service that never comes up.
const long kStartLimit = 600000;

enum class Service { None, Stopped, Running };
enum class Manager { Started, Absent };
// Which StartServer.exe lies in the bin folder: ours, one that only notes its start, or none.
enum class Starter { Real, Recorder, None };

struct Case {
    const char* name;
    Key key;
    bool pendingInstallation;
    Manager manager;
    Service service;
    const char* servicePlan; // the stand-in service's cues, in ms after its start
    Starter starter;
    const char* starterFolder;
    const char* currentDirectory;
    DWORD exitCode;
    bool starterRan;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
    // The launcher ends within a poll of StartServer after the service's "running" cue.
    bool endsAfterServiceRuns;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const char* const kBin = "C:\\Inst\\bin";
const char* const kOther = "C:\\Other\\bin";
const std::vector<std::string> kConsole = {kConsoleAddress};
const std::vector<std::string> kNothing;

// clang-format off
const Case kCases[] = {
    // name, installation key, pending installation, service manager, service, its cues,
    // StartServer, its folder, current directory;
    // exit code, StartServer ran, opened, messages, ends after the service runs
    {"RunningServiceOpensTheConsoleAtOnce", Key::Directory, false, Manager::Started, Service::Running, "running=0",
     Starter::Recorder, kBin, kBin,
     1, false, kConsole, {}, false},
    {"StoppedServiceIsStartedThroughStartServer", Key::Directory, false, Manager::Started, Service::Stopped, "running=20000",
     Starter::Real, kBin, kBin,
     1, true, kConsole, {}, true},
    {"ServiceThatFailsToStartOpensNothing", Key::Directory, false, Manager::Started, Service::Stopped, "fail=5000",
     Starter::Real, kBin, kBin,
     1, true, kNothing, {}, false},
    {"ServiceThatNeverRunsOpensNothingOnceStartServerGivesUp", Key::Directory, false, Manager::Started, Service::Stopped, "",
     Starter::Real, kBin, kBin,
     1, true, kNothing, {}, false},
    {"MissingServiceRunsStartServerAndOpensNothing", Key::Directory, false, Manager::Started, Service::None, "",
     Starter::Recorder, kBin, kBin,
     1, true, kNothing, {}, false},
    {"NoServiceManagerCountsAsAStoppedService", Key::Directory, false, Manager::Absent, Service::None, "",
     Starter::Recorder, kBin, kBin,
     1, true, kNothing, {}, false},
    {"PendingInstallationOpensOnlyTheRestartPage", Key::Directory, true, Manager::Started, Service::Stopped, "running=0",
     Starter::Recorder, kBin, kBin,
     0, false, {"C:\\Inst\\misc\\reboot.html"}, {}, false},
    {"NoInstallationKeyIsReported", Key::Missing, false, Manager::Started, Service::Stopped, "running=0",
     Starter::Recorder, kBin, kBin,
     1, false, kNothing, {"Vornat|Couldn't read settings from registry.|error"}, false},
    {"MissingStartServerIsReported", Key::Directory, false, Manager::Started, Service::Stopped, "running=0",
     Starter::None, kBin, kBin,
     1, false, kNothing, {"Vornat|Failed to start the server.|error"}, false},
    {"NoDirectoryValueRunsStartServerBelowTheCurrentDirectory", Key::NoDirectory, false, Manager::Started, Service::Stopped, "running=0",
     Starter::Recorder, kOther, "C:\\Other",
     1, true, kNothing, {}, false},
};
// clang-format on

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = 30000;
    SetServiceStatus(statusHandle, &status);
}

void WINAPI StopOnRequest(DWORD control) {
    if (control == SERVICE_CONTROL_STOP)
        SetEvent(stopRequested);
}

std::map<std::string, long> servicePlan;

// Reports running or a failed start on cue, or stays starting, until it is asked to stop.
void WINAPI FakeServiceMain(DWORD, LPSTR*) {
    DWORD start = GetTickCount();
    stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    statusHandle = RegisterServiceCtrlHandlerA(kServiceName, StopOnRequest);
    // Each note before the report it goes with: the test may read the notes as soon as the
    // launcher sees the report.
    NoteStandIn("service-started", start);
    Report(SERVICE_START_PENDING);
    if (servicePlan.count("fail")) {
        SleepUntil(start + servicePlan["fail"]);
        Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
        return;
    }
    if (servicePlan.count("running")) {
        SleepUntil(start + servicePlan["running"]);
        NoteStandIn("service-running", GetTickCount());
        Report(SERVICE_RUNNING);
    }
    WaitForSingleObject(stopRequested, 2 * kStartLimit);
    Report(SERVICE_STOPPED);
}

void PlaceStarter(const Case& c) {
    std::string program = std::string(c.starterFolder) + "\\StartServer";
    if (c.starter == Starter::Recorder)
        PlaceStandIn(program.c_str());
    if (c.starter == Starter::Real)
        LinkProgram(START_SERVER, program);
}

void PrepareService(const Case& c) {
    if (c.service == Service::None)
        return;
    ASSERT_TRUE(scmtest::CreateDemandService(
        kServiceName, scmtest::RoleCommandLine("FakeVornatService", {c.servicePlan})));
    if (c.service == Service::Running) {
        scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        scmtest::Handle service = OpenServiceA(manager, kServiceName, SERVICE_START);
        ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(scmtest::WaitForState(kServiceName, SERVICE_RUNNING));
    }
}

void StopService() {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, kServiceName, SERVICE_STOP);
    SERVICE_STATUS status;
    if (service && ControlService(service, SERVICE_CONTROL_STOP, &status))
        scmtest::WaitForState(kServiceName, SERVICE_STOPPED);
}

} // namespace

W32_CHILD_ROLE(FakeVornatService) {
    servicePlan = ParsePlan(args.empty() ? "" : args[0]);
    char name[] = "Vornat Server";
    SERVICE_TABLE_ENTRYA table[] = {{name, FakeServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

// Notes where and how it was started, and ends at once.
W32_CHILD_ROLE(FakeStartServer) {
    NoteStandIn("starter-ran", GetTickCount());
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof directory, directory);
    NoteStandIn("directory", directory);
    NoteStandIn("arguments", static_cast<DWORD>(args.size()));
    return 0;
}

class ServiceLauncherRun : public ::testing::TestWithParam<Case> {};

TEST_P(ServiceLauncherRun, OpensTheConsoleOnlyWhenTheServiceRuns) {
    const Case& c = GetParam();
    w32test::TestMachine machine("clock = 100\nopener = none\n");
    std::unique_ptr<scmtest::Daemon> daemon;
    if (c.manager == Manager::Started) {
        daemon = std::make_unique<scmtest::Daemon>();
        ASSERT_TRUE(daemon->Ready()) << daemon->Answer();
    }
    LayOutInstallation(c.key);
    CreateDirectoryA("C:\\Other", nullptr);
    CreateDirectoryA(kOther, nullptr);
    if (c.pendingInstallation)
        SetPendingRename();
    PlaceStarter(c);
    PrepareService(c);

    LauncherRun run =
        RunLauncher(SERVICE_LAUNCHER, c.currentDirectory, "FakeStartServer", "", 2 * kStartLimit);
    auto notes = StandInNotes();
    if (daemon)
        StopService();

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(OpenedFiles(), c.opened);
    EXPECT_EQ(MessagesShown(), c.messages);
    bool starterRan = c.starter == Starter::Real ? notes.count("service-started") == 1
                                                 : notes.count("starter-ran") == 1;
    EXPECT_EQ(starterRan, c.starterRan);
    if (c.starter == Starter::Recorder && c.starterRan) {
        EXPECT_EQ(notes["directory"], c.starterFolder);
        EXPECT_EQ(notes["arguments"], "0");
    }
    if (c.endsAfterServiceRuns) {
        ASSERT_EQ(notes.count("service-running"), 1u);
        long after = static_cast<LONG>(run.endTick - std::stoul(notes["service-running"]));
        EXPECT_GE(after, 0);
        EXPECT_LE(after, kPoll + kSlack);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceLauncherRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });
