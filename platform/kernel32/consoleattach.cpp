// The console of this process: the one it starts with, AllocConsole, FreeConsole, and its
// children's.
#include "console.h"
#include "consoleregistry.h"

#include "../host/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

extern "C" {
// Defined by w32_winmain, so present in GUI programs only (console.h).
__attribute__((weak)) extern const int w32_gui_subsystem;
}

namespace k32 {

const char* const kConsoleVariable = "W32_CONSOLE";

namespace {

// A handle that stands for the window of every console (console.h). Odd, so that it is
// never one of user32's window handles.
HWND const kConsoleWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xC0F));

struct Attachment {
    std::mutex lock;
    std::string console; // its name; empty without a console
    bool shared = false; // others may be attached too: the process is in the registry
    std::unique_ptr<ConsoleEntry> entry;
};

Attachment& Current() {
    static Attachment* attachment = new Attachment; // used while static destructors run
    return *attachment;
}

// Sixteen hex digits: a console name no other console of any machine has had.
std::string NewConsoleName() {
    unsigned long long bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        bits = (static_cast<unsigned long long>(getpid()) << 40) ^
               static_cast<unsigned long long>(now.tv_sec) * 1000000000ull ^
               static_cast<unsigned long long>(now.tv_nsec);
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", bits);
    return name;
}

bool IsConsoleName(const std::string& name) {
    return name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Puts the process into the current machine's registry when others may share its console;
// again after the machine changed under it. A host failure leaves it out: then the
// events of others miss it. Lock held.
void Register(Attachment& a) {
    if (!a.shared || a.console.empty())
        return;
    if (a.entry && a.entry->Prefix() == host::Machine().prefix)
        return;
    a.entry.reset();
    a.entry = ConsoleEntry::Join(a.console, getpgrp());
}

// What a parent's CreateProcessA wrote into W32_CONSOLE (console.h).
struct StartEntry {
    std::string kind; // "join", "new" or "none"
    std::string console;
    bool ctrlCIgnored = false;
};

// False when there is none, or when it was meant for another process: our parent is
// not the process that wrote it, but a program that passed it on.
bool ReadStartEntry(StartEntry& entry) {
    const char* text = std::getenv(kConsoleVariable);
    long parent = 0;
    char kind[8] = {}, console[24] = {};
    int ctrlC = 0;
    if (!text || std::sscanf(text, "%ld %7s %23s %d", &parent, kind, console, &ctrlC) != 4 ||
        parent != static_cast<long>(getppid()))
        return false;
    entry.kind = kind;
    entry.console = console;
    entry.ctrlCIgnored = ctrlC != 0;
    return entry.kind == "none" || IsConsoleName(entry.console);
}

// A child made by fork() is no member of the console: the entry is its parent's.
void LockForFork() {
    Current().lock.lock();
}
void UnlockAfterFork() {
    Current().lock.unlock();
}
void LeaveInForkedChild() {
    Attachment& a = Current();
    if (a.entry)
        a.entry->LetGo();
    a.entry.release(); // its destructor would remove the parent's file
    a.shared = false;
    a.lock.unlock();
}

void AttachAtStart() {
    Attachment& a = Current();
    pthread_atfork(LockForFork, UnlockAfterFork, LeaveInForkedChild);
    StartEntry start;
    bool fromParent = ReadStartEntry(start);
    if (fromParent && start.ctrlCIgnored)
        SetCtrlCIgnored(true);
    if (&w32_gui_subsystem != nullptr || (fromParent && start.kind == "none"))
        return;
    std::lock_guard<std::mutex> guard(a.lock);
    a.console = fromParent ? start.console : NewConsoleName();
    a.shared = fromParent && start.kind == "join";
    Register(a);
}

// At load time, before main(): a parent's events must reach a child from its start.
[[maybe_unused]] const bool attachedAtStart = (AttachAtStart(), true);

} // namespace

bool HasConsole() {
    Attachment& a = Current();
    std::lock_guard<std::mutex> guard(a.lock);
    return !a.console.empty();
}

bool ConsoleRecipients(DWORD group, std::vector<pid_t>& recipients) {
    Attachment& a = Current();
    std::vector<ConsoleMember> members;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        if (a.console.empty())
            return false;
        Register(a);
        if (a.shared)
            members = LiveConsoleMembers(a.console);
    }
    bool selfListed = false;
    for (const auto& m : members)
        selfListed = selfListed || m.pid == getpid();
    if (!selfListed) // alone, or left out of the registry by a host failure
        members.push_back({getpid(), getpgrp()});
    for (const auto& m : members)
        if (group == 0 || static_cast<DWORD>(m.group) == group)
            recipients.push_back(m.pid);
    return true;
}

DWORD ConsoleForChild(DWORD creationFlags, std::string& entry) {
    if ((creationFlags & CREATE_NEW_CONSOLE) && (creationFlags & DETACHED_PROCESS))
        return ERROR_INVALID_PARAMETER;
    std::string kind = "none", console = "-";
    if (!(creationFlags & DETACHED_PROCESS)) {
        Attachment& a = Current();
        std::lock_guard<std::mutex> guard(a.lock);
        if (a.console.empty() || (creationFlags & (CREATE_NEW_CONSOLE | CREATE_NO_WINDOW))) {
            kind = "new";
            console = NewConsoleName();
        } else {
            kind = "join";
            console = a.console;
            a.shared = true;
            Register(a); // before the child starts, so that its events reach us
        }
    }
    bool ctrlCIgnored = IsCtrlCIgnored() || (creationFlags & CREATE_NEW_PROCESS_GROUP);
    entry = std::string(kConsoleVariable) + "=" + std::to_string(getpid()) + " " + kind + " " +
            console + " " + (ctrlCIgnored ? "1" : "0");
    return ERROR_SUCCESS;
}

} // namespace k32

extern "C" BOOL WINAPI AllocConsole(void) {
    k32::Attachment& a = k32::Current();
    std::lock_guard<std::mutex> guard(a.lock);
    if (!a.console.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    a.console = k32::NewConsoleName(); // alone in it until a child shares it
    return TRUE;
}

extern "C" BOOL WINAPI FreeConsole(void) {
    k32::Attachment& a = k32::Current();
    std::lock_guard<std::mutex> guard(a.lock);
    a.entry.reset();
    a.console.clear();
    a.shared = false;
    return TRUE;
}

extern "C" HWND WINAPI GetConsoleWindow(void) {
    return k32::HasConsole() ? k32::kConsoleWindow : nullptr;
}
