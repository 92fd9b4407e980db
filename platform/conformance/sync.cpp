// Conformance of events and waits: named events across processes and their lifetime, timeouts.
#include "conformance.h"

namespace {

static_assert(ERROR_ALREADY_EXISTS == 183 && WAIT_TIMEOUT == 258 && WAIT_FAILED == 0xFFFFFFFF,
              "the codes as Windows defines them");

// True when a named event of that name exists now; the probe's own handle is closed at once.
bool EventExists(const std::string& name) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
    if (event)
        CloseHandle(event);
    return event != nullptr;
}

// The checks that a named event is gone: OpenEventA fails with ERROR_FILE_NOT_FOUND.
void CheckEventGone(const std::string& name, const char* when) {
    SetLastError(0xdeadbeef);
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
    ok(event == nullptr, "%s: the event still exists", when);
    ok(GetLastError() == ERROR_FILE_NOT_FOUND, "%s: error %lld, want 2", when, num(GetLastError()));
    if (event)
        CloseHandle(event);
}

void TestNamedEventCreateAndOpen() {
    const std::string name = conformance::UniqueName("event");
    CheckEventGone(name, "before CreateEventA");

    SetLastError(0xdeadbeef);
    HANDLE created = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    ok(created != nullptr, "CreateEventA failed with %lld", num(GetLastError()));
    ok(GetLastError() == 0, "a new event leaves error %lld, want 0", num(GetLastError()));

    // A second create opens the same event: its own manual-reset and initial-state are ignored.
    SetLastError(0xdeadbeef);
    HANDLE again = CreateEventA(nullptr, FALSE, TRUE, name.c_str());
    ok(again != nullptr, "CreateEventA of an existing name failed with %lld", num(GetLastError()));
    ok(GetLastError() == ERROR_ALREADY_EXISTS, "error %lld, want 183", num(GetLastError()));
    ok(WaitForSingleObject(again, 0) == WAIT_TIMEOUT, "the existing event's state was changed");
    ok(SetEvent(created), "SetEvent failed with %lld", num(GetLastError()));
    ok(WaitForSingleObject(again, 0) == WAIT_OBJECT_0,
       "SetEvent does not show on the other handle");
    ok(WaitForSingleObject(again, 0) == WAIT_OBJECT_0, "the manual-reset event reset itself");

    HANDLE opened = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
    ok(opened != nullptr, "OpenEventA failed with %lld", num(GetLastError()));
    ok(ResetEvent(opened), "ResetEvent failed with %lld", num(GetLastError()));
    ok(WaitForSingleObject(created, 0) == WAIT_TIMEOUT, "ResetEvent does not show");

    // Object names are case-sensitive.
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    CheckEventGone(upper, "the name in other case");

    CloseHandle(opened);
    CloseHandle(again);
    ok(EventExists(name), "the event went before its last handle");
    CloseHandle(created);
    CheckEventGone(name, "after the last CloseHandle");
}

// Child: creates the event args[0] signalled, sets args[1] and then waits, without ever
// closing its handle, until args[2] is set (then it exits) or until it is killed.
void HoldEventRole(const std::vector<std::string>& args) {
    HANDLE held = CreateEventA(nullptr, TRUE, TRUE, args.at(0).c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, args.at(2).c_str());
    ok(held && release, "cannot make the events (error %lld)", num(GetLastError()));
    ok(conformance::SetNamedEvent(args.at(1)), "cannot say that the event is held");
    ok(WaitForSingleObject(release, conformance::kPatience) == WAIT_OBJECT_0, "never released");
    ExitProcess(
        conformance::ChildExitCode()); // leaves the event's handle to the end of the process
}

// A named event vanishes with its last holder, however that holder ends; a handle held
// elsewhere keeps it, with its state.
void TestNamedEventLifetime() {
    struct Case {
        const char* end;
        bool killed;
        bool parentHolds;
    } cases[] = {
        {"the holder exits", false, false},
        {"the holder is killed", true, false},
        {"the holder is killed while another process holds the event", true, true},
    };
    for (const Case& c : cases) {
        const std::string name = conformance::UniqueName("held");
        const std::string readyName = conformance::UniqueName("ready");
        const std::string releaseName = conformance::UniqueName("release");
        HANDLE ready = conformance::NewNamedEvent(readyName);
        HANDLE release = conformance::NewNamedEvent(releaseName);
        PROCESS_INFORMATION child;
        ok(conformance::StartChild(child, "hold-event", name + " " + readyName + " " + releaseName),
           "%s: cannot start the holder (error %lld)", c.end, num(GetLastError()));
        ok(WaitForSingleObject(ready, conformance::kPatience) == WAIT_OBJECT_0,
           "%s: the holder never made the event", c.end);
        ok(EventExists(name), "%s: the held event does not exist", c.end);
        HANDLE ours = c.parentHolds ? OpenEventA(SYNCHRONIZE, FALSE, name.c_str()) : nullptr;
        if (c.killed)
            ok(TerminateProcess(child.hProcess, 9), "%s: TerminateProcess failed with %lld", c.end,
               num(GetLastError()));
        else
            SetEvent(release);
        DWORD code = conformance::FinishChild(child);
        ok(code == (c.killed ? 9u : 0u), "%s: exit code %lld", c.end, num(code));
        if (c.parentHolds) {
            ok(EventExists(name), "%s: the event went while we hold it", c.end);
            ok(WaitForSingleObject(ours, 0) == WAIT_OBJECT_0, "%s: the event lost its state",
               c.end);
            CloseHandle(ours);
        }
        CheckEventGone(name, c.end);
        CloseHandle(ready);
        CloseHandle(release);
    }
}

// Child: waits for the event args[0] (set by the parent) and then sets the event args[1].
void WakeRole(const std::vector<std::string>& args) {
    HANDLE wake = OpenEventA(SYNCHRONIZE, FALSE, args.at(0).c_str());
    ok(wake != nullptr, "OpenEventA of the parent's event failed with %lld", num(GetLastError()));
    ok(WaitForSingleObject(wake, conformance::kPatience) == WAIT_OBJECT_0, "never woken");
    ok(conformance::SetNamedEvent(args.at(1)), "cannot answer");
    CloseHandle(wake);
}

void TestEventWakesAnotherProcess() {
    const std::string wakeName = conformance::UniqueName("wake");
    const std::string answerName = conformance::UniqueName("answer");
    HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, wakeName.c_str());
    HANDLE answer = CreateEventA(nullptr, FALSE, FALSE, answerName.c_str());
    PROCESS_INFORMATION child;
    ok(conformance::StartChild(child, "wake", wakeName + " " + answerName),
       "cannot start the child (error %lld)", num(GetLastError()));
    ok(WaitForSingleObject(answer, conformance::kQuietPeriod) == WAIT_TIMEOUT,
       "the child answered before it was woken");
    ok(SetEvent(wake), "SetEvent failed with %lld", num(GetLastError()));
    ok(WaitForSingleObject(answer, conformance::kPatience) == WAIT_OBJECT_0, "no answer");
    // The auto-reset answer was consumed by our wait.
    ok(WaitForSingleObject(answer, 0) == WAIT_TIMEOUT, "the auto-reset event stayed set");
    ok(conformance::FinishChild(child) == 0, "the child failed");
    CloseHandle(wake);
    CloseHandle(answer);
}

void TestWaitTimeouts() {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ok(WaitForSingleObject(event, 0) == WAIT_TIMEOUT, "a wait of 0 on an unset event");

    // The timeout is waited out: GetTickCount's resolution on Windows is up to 16 ms.
    for (DWORD timeout : {50u, 300u}) {
        DWORD start = GetTickCount();
        DWORD result = WaitForSingleObject(event, timeout);
        DWORD elapsed = GetTickCount() - start;
        ok(result == WAIT_TIMEOUT, "wait of %lld ms gave %lld", num(timeout), num(result));
        ok(elapsed + 16 >= timeout, "wait of %lld ms returned after %lld ms", num(timeout),
           num(elapsed));
        ok(elapsed < timeout + 5000, "wait of %lld ms took %lld ms", num(timeout), num(elapsed));
    }

    SetEvent(event);
    ok(WaitForSingleObject(event, conformance::kPatience) == WAIT_OBJECT_0, "a set event");
    ok(WaitForSingleObject(event, 0) == WAIT_TIMEOUT, "an auto-reset event after one wait");
    CloseHandle(event);

    SetLastError(0xdeadbeef);
    ok(WaitForSingleObject(nullptr, 0) == WAIT_FAILED, "a wait on a null handle");
    ok(GetLastError() == ERROR_INVALID_HANDLE, "error %lld, want 6", num(GetLastError()));
}

DWORD WINAPI SetAfterPause(LPVOID event) {
    Sleep(100);
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

void TestWaitEndsWhenSet() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, SetAfterPause, event, 0, nullptr);
    DWORD start = GetTickCount();
    ok(WaitForSingleObject(event, conformance::kPatience) == WAIT_OBJECT_0, "never set");
    ok(GetTickCount() - start < conformance::kPatience / 2, "the wait outlasted the SetEvent");
    ok(WaitForSingleObject(thread, conformance::kPatience) == WAIT_OBJECT_0,
       "a thread handle is signalled when the thread ends");
    CloseHandle(thread);
    CloseHandle(event);
}

// Child: stays until the event args[0] is set, then exits with 5.
void StayRole(const std::vector<std::string>& args) {
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, args.at(0).c_str());
    ok(WaitForSingleObject(release, conformance::kPatience) == WAIT_OBJECT_0, "never released");
    ExitProcess(5);
}

void TestWaitOnProcess() {
    const std::string releaseName = conformance::UniqueName("release");
    HANDLE release = conformance::NewNamedEvent(releaseName);
    PROCESS_INFORMATION child;
    ok(conformance::StartChild(child, "stay", releaseName), "cannot start the child");
    ok(WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT, "a running process is signalled");
    ok(WaitForSingleObject(child.hProcess, 100) == WAIT_TIMEOUT, "a running process is signalled");
    SetEvent(release);
    ok(WaitForSingleObject(child.hProcess, conformance::kPatience) == WAIT_OBJECT_0,
       "the process's end does not end the wait");
    ok(WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0, "an ended process stays signalled");
    ok(conformance::FinishChild(child) == 5, "the child's exit code");
    CloseHandle(release);
}

const conformance::Test kTests[] = {
    {"named_event_create_and_open", TestNamedEventCreateAndOpen},
    {"named_event_lifetime", TestNamedEventLifetime},
    {"event_wakes_another_process", TestEventWakesAnotherProcess},
    {"wait_timeouts", TestWaitTimeouts},
    {"wait_ends_when_set", TestWaitEndsWhenSet},
    {"wait_on_process", TestWaitOnProcess},
};
const conformance::Role kRoles[] = {
    {"hold-event", HoldEventRole},
    {"wake", WakeRole},
    {"stay", StayRole},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests, kRoles);
}
