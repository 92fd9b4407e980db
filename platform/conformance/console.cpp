// Conformance of consoles and console control events: who has a console, and whom an event reaches.
//
// A process has a console when it is a console program started from a process that has one
// (it shares that console), when it was given a new one (CREATE_NEW_CONSOLE, or being a
// console program started by a process without a console), or after AllocConsole. A GUI
// program and a console program started with DETACHED_PROCESS have none. An event generated
// for group 0 reaches every process attached to the caller's console; one generated for a
// group reaches that group's processes on the console. A process started with
// CREATE_NEW_PROCESS_GROUP leads a new group and ignores Ctrl+C until it asks for it again.
//
// This file is also conformance_console_gui, the same roles in a GUI-subsystem program.
//
// Every process of a scenario is named by a tag; the events "<tag>-ready", "<tag>-C",
// "<tag>-break", "<tag>-quit", "<tag>-enable" and "<tag>-enabled" are made by the process
// that starts it. The console scenarios run in children given a console of their own, so that
// no event ever reaches the test program or whatever started it (under Wine, a program started
// from a Unix shell holds a console handle with no console behind it). Wine's consoles have a
// window only with a display: its runs need one, as the Windows build's wine-run.sh gives.
#include "conformance.h"

#include <mutex>

namespace {

static_assert(CTRL_C_EVENT == 0 && CTRL_BREAK_EVENT == 1 && ERROR_INVALID_HANDLE == 6 &&
                  CREATE_NEW_CONSOLE == 0x10 && DETACHED_PROCESS == 0x8 &&
                  CREATE_NEW_PROCESS_GROUP == 0x200,
              "the codes as Windows defines them");

const char* const kGuiProgram = "conformance_console_gui.exe";

// The events of this process's recording handler.
std::string recordC, recordBreak;

BOOL WINAPI RecordingHandler(DWORD type) {
    if (type == CTRL_C_EVENT)
        conformance::SetNamedEvent(recordC);
    else if (type == CTRL_BREAK_EVENT)
        conformance::SetNamedEvent(recordBreak);
    return TRUE;
}

void RecordEventsOf(const std::string& tag) {
    recordC = tag + "-C";
    recordBreak = tag + "-break";
    ok(SetConsoleCtrlHandler(RecordingHandler, TRUE), "SetConsoleCtrlHandler failed with %lld",
       num(GetLastError()));
}

// The events of one process of a scenario, made by the process that starts it.
struct Party {
    std::string tag;
    HANDLE ready, gotC, gotBreak, quit, enable, enabled;
    PROCESS_INFORMATION process;

    explicit Party(const std::string& tagOfParty) : tag(tagOfParty) {
        ready = conformance::NewNamedEvent(tag + "-ready");
        gotC = conformance::NewNamedEvent(tag + "-C");
        gotBreak = conformance::NewNamedEvent(tag + "-break");
        quit = conformance::NewNamedEvent(tag + "-quit");
        enable = conformance::NewNamedEvent(tag + "-enable");
        enabled = conformance::NewNamedEvent(tag + "-enabled");
        std::memset(&process, 0, sizeof process);
    }
    ~Party() {
        for (HANDLE h : {ready, gotC, gotBreak, quit, enable, enabled})
            CloseHandle(h);
    }
    Party(const Party&) = delete;
    Party& operator=(const Party&) = delete;

    bool Start(const std::string& role, DWORD flags, const std::string& program = "") {
        return conformance::StartProcess(process, conformance::ChildCommand(role, tag, program),
                                         flags);
    }
    void Forget() {
        ResetEvent(gotC);
        ResetEvent(gotBreak);
    }
};

bool Arrives(HANDLE event) {
    return WaitForSingleObject(event, conformance::kPatience) == WAIT_OBJECT_0;
}
bool StaysAway(HANDLE event) {
    return WaitForSingleObject(event, conformance::kQuietPeriod) == WAIT_TIMEOUT;
}

// The checks of a process with a console: a second console is refused.
void CheckHasConsole(const char* who) {
    ok(GetConsoleWindow() != nullptr, "%s: GetConsoleWindow is NULL", who);
    SetLastError(0xdeadbeef);
    ok(!AllocConsole(), "%s: AllocConsole succeeded in a process with a console", who);
    ok(GetLastError() == ERROR_ACCESS_DENIED, "%s: AllocConsole's error %lld, want 5", who,
       num(GetLastError()));
}

// Generates Ctrl+C for the caller's console and sees it reach the recording handler.
void CheckCtrlCReachesSelf(const char* who, HANDLE gotC) {
    ok(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), "%s: GenerateConsoleCtrlEvent failed with %lld",
       who, num(GetLastError()));
    ok(Arrives(gotC), "%s: the handler never saw the Ctrl+C", who);
}

// Generating an event without a console fails, and no handler of ours runs.
void CheckCannotGenerate(const char* who, HANDLE gotC, HANDLE gotBreak) {
    for (DWORD event : {static_cast<DWORD>(CTRL_C_EVENT), static_cast<DWORD>(CTRL_BREAK_EVENT)}) {
        SetLastError(0xdeadbeef);
        ok(!GenerateConsoleCtrlEvent(event, 0),
           "%s: GenerateConsoleCtrlEvent(%lld, 0) succeeded without a console", who, num(event));
        DWORD error = GetLastError();
        ok(error == ERROR_INVALID_HANDLE, "%s: GenerateConsoleCtrlEvent's error %lld, want 6", who,
           num(error));
    }
    ok(StaysAway(gotC), "%s: a handler saw a Ctrl+C without a console", who);
    ok(StaysAway(gotBreak), "%s: a handler saw a Ctrl+Break without a console", who);
}

struct PartyEvents {
    HANDLE gotC, gotBreak;
    explicit PartyEvents(const std::string& tag)
        : gotC(OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (tag + "-C").c_str())),
          gotBreak(OpenEventA(SYNCHRONIZE, FALSE, (tag + "-break").c_str())) {}
    ~PartyEvents() {
        CloseHandle(gotC);
        CloseHandle(gotBreak);
    }
};

// Child without a console: checks that it has none, then makes one and drops it.
void NoConsoleRole(const std::vector<std::string>& args) {
    PartyEvents got(args.at(0));
    ok(GetConsoleWindow() == nullptr, "GetConsoleWindow without a console is not NULL");
    RecordEventsOf(args.at(0));
    CheckCannotGenerate("without a console", got.gotC, got.gotBreak);

    if (!ok(AllocConsole(), "AllocConsole failed with %lld", num(GetLastError())))
        return;
    CheckHasConsole("after AllocConsole");
    CheckCtrlCReachesSelf("after AllocConsole", got.gotC);
    ResetEvent(got.gotC);

    ok(FreeConsole(), "FreeConsole failed with %lld", num(GetLastError()));
    ok(GetConsoleWindow() == nullptr, "GetConsoleWindow after FreeConsole is not NULL");
    CheckCannotGenerate("after FreeConsole", got.gotC, got.gotBreak);
}

// The GUI program started by a process with a console: it does not share that console.
void GuiBesideConsoleRole(const std::vector<std::string>& args) {
    PartyEvents got(args.at(0));
    RecordEventsOf(args.at(0));
    // Wine attaches a GUI program to its parent's console, as if it were a console program.
    conformance::TodoWine todo;
    ok(GetConsoleWindow() == nullptr, "GetConsoleWindow is not NULL");
    SetLastError(0xdeadbeef);
    BOOL generated = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ok(!generated && GetLastError() == ERROR_INVALID_HANDLE,
       "GenerateConsoleCtrlEvent gave %d with error %lld, want FALSE and 6", generated,
       num(GetLastError()));
    ok(StaysAway(got.gotC), "a handler saw a Ctrl+C");
    if (ok(AllocConsole(), "AllocConsole failed with %lld", num(GetLastError())))
        FreeConsole();
}

// Child: starts the GUI program in the role of its arguments and answers for it. With a
// console, it outlives any event that reaches the console.
void GuiStarterRole(const std::vector<std::string>& args) {
    RecordEventsOf(conformance::UniqueName("starter"));
    Party gui(conformance::UniqueName("gui"));
    ok(gui.Start(args.at(0), 0, kGuiProgram), "cannot start the GUI program (error %lld)",
       num(GetLastError()));
    DWORD code = conformance::FinishChild(gui.process);
    ok(code == 0, "the GUI program's checks failed (exit code %lld)", num(code));
}

void TestProcessesWithoutConsole() {
    struct Case {
        const char* who;
        const char* role;
        const char* args;
        DWORD flags;
    } cases[] = {
        {"a console program started with DETACHED_PROCESS", "no-console", "", DETACHED_PROCESS},
        {"a GUI program started by one without a console", "gui-starter", "no-console",
         DETACHED_PROCESS},
        {"a GUI program started by one with a console", "gui-starter", "gui-beside-console",
         CREATE_NEW_CONSOLE},
    };
    for (const Case& c : cases) {
        Party child(conformance::UniqueName("child"));
        std::string args = *c.args ? c.args : child.tag;
        ok(conformance::StartChild(child.process, c.role, args, c.flags),
           "%s: cannot start it (error %lld)", c.who, num(GetLastError()));
        DWORD code = conformance::FinishChild(child.process);
        ok(code == 0, "%s: its checks failed (exit code %lld)", c.who, num(code));
    }
}

// Child in a scenario: records the events it gets until told to quit, and asks for Ctrl+C
// again (SetConsoleCtrlHandler(NULL, FALSE)) when told to.
void ListenRole(const std::vector<std::string>& args) {
    const std::string& tag = args.at(0);
    HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, (tag + "-quit").c_str());
    HANDLE enable = OpenEventA(SYNCHRONIZE, FALSE, (tag + "-enable").c_str());
    RecordEventsOf(tag);
    ok(conformance::SetNamedEvent(tag + "-ready"), "cannot say that it listens");
    bool enabled = false;
    for (DWORD waited = 0; WaitForSingleObject(quit, 50) == WAIT_TIMEOUT; waited += 50) {
        if (!ok(waited < conformance::kChildLimit, "never told to quit"))
            break;
        if (!enabled && WaitForSingleObject(enable, 0) == WAIT_OBJECT_0) {
            enabled = true;
            ok(SetConsoleCtrlHandler(nullptr, FALSE), "SetConsoleCtrlHandler(NULL, FALSE) failed");
            conformance::SetNamedEvent(tag + "-enabled");
        }
    }
    CloseHandle(quit);
    CloseHandle(enable);
}

// The parties of the console scenario, in the order of a step's table.
enum { kLeader, kMember, kNewGroup, kDetached, kGui, kParties };

struct Step {
    const char* what;
    DWORD event;
    int group;              // the party whose process id names the group, or -1: the console
    bool reaches[kParties]; // which parties the event reaches
    bool wineRefuses;       // Wine's console cannot generate CTRL_BREAK_EVENT (it gives 6)
    int wineMisses;         // a party that Wine does not reach, or -1
};

// Sends a step's event and sees it reach exactly the parties it must.
void RunStep(const Step& step, Party* const (&parties)[kParties]) {
    DWORD group = step.group < 0 ? 0 : parties[step.group]->process.dwProcessId;
    bool sent = false;
    todo_wine_if(step.wineRefuses) {
        sent = ok(GenerateConsoleCtrlEvent(step.event, group), "%s: failed with %lld", step.what,
                  num(GetLastError()));
    }
    if (!sent)
        return;
    for (int i = 0; i < kParties; ++i) {
        HANDLE got = step.event == CTRL_BREAK_EVENT ? parties[i]->gotBreak : parties[i]->gotC;
        // Wine keeps Ctrl+C from a new process group even after it asked for it again.
        todo_wine_if(i == step.wineMisses) {
            if (step.reaches[i])
                ok(Arrives(got), "%s did not reach %s", step.what, parties[i]->tag.c_str());
        }
    }
    for (int i = 0; i < kParties; ++i) {
        HANDLE got = step.event == CTRL_BREAK_EVENT ? parties[i]->gotBreak : parties[i]->gotC;
        // Wine attaches a GUI program to its parent's console, as if it were a console program.
        todo_wine_if(i == kGui && step.event == CTRL_C_EVENT && !step.reaches[i]) {
            if (!step.reaches[i])
                ok(StaysAway(got), "%s reached %s", step.what, parties[i]->tag.c_str());
        }
    }
    for (Party* party : parties)
        party->Forget();
}

// Child with a console of its own: starts processes that share it or not, and sends events.
void ConsoleLeaderRole(const std::vector<std::string>& args) {
    using conformance::UniqueName;
    Party self(args.at(0)), member(UniqueName("member")), newGroup(UniqueName("new-group")),
        detached(UniqueName("detached")), gui(UniqueName("gui"));
    CheckHasConsole("the leader");
    RecordEventsOf(self.tag);
    ok(member.Start("listen", 0), "cannot start the member");
    ok(newGroup.Start("listen", CREATE_NEW_PROCESS_GROUP), "cannot start the new group");
    ok(detached.Start("listen", DETACHED_PROCESS), "cannot start the detached process");
    ok(gui.Start("listen", 0, kGuiProgram), "cannot start the GUI program");
    Party* const parties[kParties] = {&self, &member, &newGroup, &detached, &gui};
    for (int i = 1; i < kParties; ++i)
        ok(Arrives(parties[i]->ready), "%s never listened", parties[i]->tag.c_str());

    // Group 0 is the console. The new group ignores Ctrl+C until it asks for it again.
    const Step steps[] = {
        {"Ctrl+C for the console", CTRL_C_EVENT, -1, {true, true, false, false, false}, false, -1},
        {"Ctrl+Break for the console",
         CTRL_BREAK_EVENT,
         -1,
         {true, true, true, false, false},
         true,
         -1},
        {"Ctrl+Break for the new group",
         CTRL_BREAK_EVENT,
         kNewGroup,
         {false, false, true, false, false},
         true,
         -1},
    };
    for (const Step& step : steps)
        RunStep(step, parties);
    SetEvent(newGroup.enable);
    ok(Arrives(newGroup.enabled), "the new group never asked for Ctrl+C");
    RunStep({"Ctrl+C once the new group asked for it",
             CTRL_C_EVENT,
             -1,
             {true, true, true, false, false},
             false,
             kNewGroup},
            parties);

    for (int i = 1; i < kParties; ++i) {
        SetEvent(parties[i]->quit);
        DWORD code = conformance::FinishChild(parties[i]->process);
        ok(code == 0, "%s failed (exit code %lld)", parties[i]->tag.c_str(), num(code));
    }
}

void TestEventsReachTheConsole() {
    Party leader(conformance::UniqueName("leader"));
    ok(leader.Start("console-leader", CREATE_NEW_CONSOLE), "cannot start the leader (error %lld)",
       num(GetLastError()));
    DWORD code = conformance::FinishChild(leader.process);
    ok(code == 0, "the leader's checks failed (exit code %lld)", num(code));
}

// The handlers that ran, in the order they ran, and the end of the chain.
std::mutex chainLock;
std::string chainOrder;
HANDLE chainEnded;

BOOL Note(char which, BOOL result) {
    std::lock_guard<std::mutex> guard(chainLock);
    chainOrder += which;
    if (result)
        SetEvent(chainEnded);
    return result;
}
BOOL WINAPI FirstHandler(DWORD) {
    return Note('1', TRUE);
}
BOOL WINAPI SecondHandler(DWORD) {
    return Note('2', TRUE);
}
BOOL WINAPI PassingHandler(DWORD) {
    return Note('p', FALSE);
}

std::string RunChain() {
    {
        std::lock_guard<std::mutex> guard(chainLock);
        chainOrder.clear();
    }
    ResetEvent(chainEnded);
    ok(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), "Ctrl+C failed with %lld", num(GetLastError()));
    ok(Arrives(chainEnded), "no handler ended the chain");
    Sleep(conformance::kQuietPeriod); // a handler below the one that answered must not run
    std::lock_guard<std::mutex> guard(chainLock);
    return chainOrder;
}

// Child with a console of its own: the last handler registered runs first, down to one that
// returns TRUE.
void HandlerChainRole(const std::vector<std::string>&) {
    chainEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (PHANDLER_ROUTINE handler : {FirstHandler, SecondHandler, PassingHandler})
        ok(SetConsoleCtrlHandler(handler, TRUE), "SetConsoleCtrlHandler failed");
    std::string order = RunChain();
    ok(order == "p2", "the handlers ran as \"%s\", want \"p2\"", order.c_str());
    ok(SetConsoleCtrlHandler(SecondHandler, FALSE), "removing a handler failed");
    order = RunChain();
    ok(order == "p1", "after a removal the handlers ran as \"%s\", want \"p1\"", order.c_str());
    SetLastError(0xdeadbeef);
    ok(!SetConsoleCtrlHandler(SecondHandler, FALSE), "removing a removed handler succeeded");
    ok(GetLastError() == ERROR_INVALID_PARAMETER, "error %lld, want 87", num(GetLastError()));
    CloseHandle(chainEnded);
}

// Child with a console of its own: no handler returns TRUE, so the default handler ends it.
void DefaultHandlerRole(const std::vector<std::string>&) {
    chainEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ok(SetConsoleCtrlHandler(PassingHandler, TRUE), "SetConsoleCtrlHandler failed");
    ok(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), "Ctrl+C failed with %lld", num(GetLastError()));
    Sleep(conformance::kPatience);
    ok(false, "the default handler did not end the process");
}

void TestHandlerChain() {
    DWORD code = conformance::RunChild("handler-chain", "", CREATE_NEW_CONSOLE);
    ok(code == 0, "the chain's checks failed (exit code %lld)", num(code));
    // Windows ends the process with STATUS_CONTROL_C_EXIT (0xC000013A); Wine's default handler
    // ends it with 0.
    code = conformance::RunChild("default-handler", "", CREATE_NEW_CONSOLE);
    todo_wine ok(code != 0 && code != conformance::kChildFailed && code != conformance::kChildHung,
                 "the default handler's exit code is %lld", num(code));
}

// Child with a console given by the system: it is alone on it.
void GivenConsoleRole(const std::vector<std::string>& args) {
    const std::string& tag = args.at(0);
    HANDLE gotC = OpenEventA(SYNCHRONIZE, FALSE, (tag + "-C").c_str());
    CheckHasConsole("a console program started by one without a console");
    RecordEventsOf(tag);
    CheckCtrlCReachesSelf("a console program started by one without a console", gotC);
    CloseHandle(gotC);
}

// Child without a console: a console program it starts gets a new console.
void ConsolelessParentRole(const std::vector<std::string>&) {
    Party child(conformance::UniqueName("given-console"));
    ok(child.Start("given-console", 0), "cannot start the child");
    DWORD code = conformance::FinishChild(child.process);
    ok(code == 0, "the child's checks failed (exit code %lld)", num(code));
}

void TestConsoleOfChildOfConsolelessProcess() {
    DWORD code = conformance::RunChild("consoleless-parent", "", DETACHED_PROCESS);
    ok(code == 0, "the checks failed (exit code %lld)", num(code));
}

const conformance::Test kTests[] = {
    {"processes_without_console", TestProcessesWithoutConsole},
    {"events_reach_the_console", TestEventsReachTheConsole},
    {"handler_chain", TestHandlerChain},
    {"console_of_child_of_consoleless_process", TestConsoleOfChildOfConsolelessProcess},
};
const conformance::Role kRoles[] = {
    {"no-console", NoConsoleRole},
    {"gui-beside-console", GuiBesideConsoleRole},
    {"gui-starter", GuiStarterRole},
    {"listen", ListenRole},
    {"console-leader", ConsoleLeaderRole},
    {"handler-chain", HandlerChainRole},
    {"default-handler", DefaultHandlerRole},
    {"given-console", GivenConsoleRole},
    {"consoleless-parent", ConsolelessParentRole},
};

} // namespace

#ifdef CONFORMANCE_GUI_PROGRAM
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return conformance::MainOfCommandLine(kTests, kRoles);
}
#else
int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests, kRoles);
}
#endif
