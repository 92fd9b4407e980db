// The built StandaloneLauncher on a fast machine clock, with a stand-in VornatServer that
// creates and holds the two events on cue.
#include "launcher_harness.h"

#include "testmachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace launchertest;

namespace {

// On the usual clock ten minutes of machine time pass in six seconds of real time; a
// case that measures the poll itself runs on real time, where the host's delays are
// small beside the poll interval; one that must end at once runs on a clock on which the
// start of a process (slow under the sanitizers) stays far below the launcher's waits.
const int kFast = 100;
const int kRealTime = 1;
const int kTenfold = 10;

// What an event open, a shell call, a process end and the wake-up of its waiter may
// take on a loaded host, in real milliseconds (more in a sanitizer build, whose run time
// makes every process end slower).
const long kSlackRealMs = LAUNCHER_TEST_SLACK_MS;
// Ending "at once" means well before any of the launcher's waits ends, a start of the
// launcher itself included.
const long kAtOnce = 5000;
const long kPoll = 250;
const long kGrace = 10000;
const long kLimit = 600000;

const char* const kRestartPage = "C:\\Inst\\misc\\reboot.html";
const char* const kDefaultAddress = "https://127.0.0.1/login.jsp";

// When the launcher has to end. The earliest end counts from its own start; the latest
// from the stand-in's cue, or from the stand-in's start, which comes after the launcher's
// own start, so that the time a process takes to start is not counted against it.
enum From { Unchecked, Launch, ServerStarted, ServerRunning, ServerEnded };
struct Timing {
    long atLeast; // after the launch
    From from;
    long atMost;
};

struct Case {
    const char* name;
    Key key;
    std::vector<const char*> heldEvents; // held by the test while the launcher runs
    bool pendingInstallation;
    const char* standIn;          // where the stand-in VornatServer lies (null: nowhere)
    const char* plan;             // the stand-in's cues, in ms after its start
    const char* currentDirectory; // the launcher's
    DWORD exitCode;
    bool serverStarted;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
    Timing timing;
    int clock = kFast;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const char* const kServer = "C:\\Inst\\bin\\VornatServer";
const char* const kShutdown = "VornatShutdownEvent";
const char* const kRunning = "VornatRunningEvent";
const char* const kBin = "C:\\Inst\\bin";
const std::vector<std::string> kConsole = {kConsoleAddress};
const std::vector<std::string> kNothing;

// clang-format off
const Case kCases[] = {
    // name, installation key, events held, pending installation, stand-in, cues, current directory;
    // exit code, server started, opened, messages, when it ends[, clock]
    {"ServerUpOpensTheConsoleAtOnce", Key::Directory, {kShutdown, kRunning}, false, kServer, "", kBin,
     1, false, kConsole, {}, {0, Launch, kAtOnce}, kTenfold},
    {"ServerStartingIsLeftAlone", Key::Directory, {kShutdown}, false, kServer, "", kBin,
     1, false, kNothing, {}, {0, Launch, kAtOnce}, kTenfold},
    {"RunningAfterNinetySecondsOpensTheConsoleAtTheNextPoll", Key::Directory, {}, false, kServer, "running=90000", kBin,
     1, true, kConsole, {}, {0, ServerRunning, kPoll}},
    {"RunningEventIsSeenWithinOnePoll", Key::Directory, {}, false, kServer, "running=1500", kBin,
     1, true, kConsole, {}, {0, ServerRunning, kPoll}, kRealTime},
    {"ServerEndingInTheGracePeriodIsNoticedAtTheFirstPollAfterIt", Key::Directory, {}, false, kServer, "end=3000", kBin,
     1, true, kNothing, {}, {kGrace, ServerStarted, kGrace + kPoll}},
    {"ServerEndingAfterThirtySecondsIsNoticedAtTheNextPoll", Key::Directory, {}, false, kServer, "end=30000", kBin,
     1, true, kNothing, {}, {0, ServerEnded, kPoll}},
    {"ServerNeverUpOpensTheConsoleAfterTenMinutes", Key::Directory, {}, false, kServer, "", kBin,
     1, true, kConsole, {}, {kLimit, ServerStarted, kLimit + kPoll}},
    {"PendingInstallationOpensOnlyTheRestartPage", Key::Directory, {}, true, kServer, "running=0", kBin,
     0, false, {kRestartPage}, {}, {0, Unchecked, 0}},
    {"NoInstallationKeyIsReported", Key::Missing, {}, false, kServer, "running=0", kBin,
     1, false, kNothing, {"Vornat|Couldn't read settings from registry.|error"}, {0, Unchecked, 0}},
    {"FailedStartIsReported", Key::Directory, {}, false, nullptr, "", kBin,
     1, false, kNothing, {"Vornat|Failed to start the server.|error"}, {0, Unchecked, 0}},
    {"NoDirectoryValueStartsTheServerBelowTheCurrentDirectory", Key::NoDirectory, {}, false, "C:\\Other\\bin\\VornatServer", "running=1000", "C:\\Other",
     1, true, {kDefaultAddress}, {}, {0, Unchecked, 0}},
};
// clang-format on

DWORD TickOf(const std::map<std::string, std::string>& notes, const char* what) {
    auto it = notes.find(what);
    EXPECT_NE(it, notes.end()) << "the stand-in noted no " << what;
    return it == notes.end() ? 0 : static_cast<DWORD>(std::stoul(it->second));
}

void CheckTiming(const Timing& timing, int clock, const LauncherRun& run,
                 const std::map<std::string, std::string>& notes) {
    if (timing.from == Unchecked)
        return;
    EXPECT_GE(static_cast<LONG>(run.endTick - run.startTick), timing.atLeast);
    const char* cues[] = {nullptr, nullptr, "started", "running", "ended"};
    DWORD from = timing.from == Launch ? run.startTick : TickOf(notes, cues[timing.from]);
    EXPECT_LE(static_cast<LONG>(run.endTick - from), timing.atMost + kSlackRealMs * clock);
}

} // namespace

W32_CHILD_ROLE(FakeVornatServer) {
    DWORD start = GetTickCount();
    auto plan = StandInPlan();
    NoteStandIn("started", start);
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof directory, directory);
    NoteStandIn("directory", directory);
    NoteStandIn("arguments", static_cast<DWORD>(args.size()));
    HANDLE shutdown = CreateEventA(nullptr, FALSE, FALSE, "VornatShutdownEvent");
    if (plan.count("running")) {
        SleepUntil(start + plan["running"]);
        // Noted first: the launcher may end, and the test read the notes, as soon as the
        // event exists.
        NoteStandIn("running", GetTickCount());
        CreateEventA(nullptr, FALSE, FALSE, "VornatRunningEvent");
    }
    if (plan.count("end")) {
        SleepUntil(start + plan["end"]);
        NoteStandIn("ended", GetTickCount());
        return 0;
    }
    // Held until the test lets go, and never longer than the longest case needs.
    WaitForSingleObject(shutdown, 2 * kLimit);
    return 0;
}

class StandaloneLauncherRun : public ::testing::TestWithParam<Case> {};

TEST_P(StandaloneLauncherRun, EndsAsTheEventsTellIt) {
    const Case& c = GetParam();
    w32test::TestMachine machine("clock = " + std::to_string(c.clock) + "\nopener = none\n");
    LayOutInstallation(c.key);
    CreateDirectoryA("C:\\Other", nullptr);
    CreateDirectoryA("C:\\Other\\bin", nullptr);
    if (c.pendingInstallation)
        SetPendingRename();
    if (c.standIn)
        PlaceStandIn(c.standIn);

    LauncherRun run;
    {
        std::vector<std::unique_ptr<HeldEvent>> held;
        for (const char* name : c.heldEvents)
            held.push_back(std::make_unique<HeldEvent>(name));
        run = RunLauncher(STANDALONE_LAUNCHER, c.currentDirectory, "FakeVornatServer", c.plan,
                          2 * kLimit);
    }
    auto notes = StandInNotes();
    if (notes.count("started"))
        ReleaseStandIn();

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(OpenedFiles(), c.opened);
    EXPECT_EQ(MessagesShown(), c.messages);
    EXPECT_EQ(notes.count("started") == 1, c.serverStarted);
    if (c.serverStarted) {
        std::string program = c.standIn;
        EXPECT_EQ(notes["directory"], program.substr(0, program.rfind('\\')));
        EXPECT_EQ(notes["arguments"], "0");
    }
    CheckTiming(c.timing, c.clock, run, notes);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandaloneLauncherRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });
