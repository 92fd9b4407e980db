// Consoles on this host: who has one, whom a control event reaches, the POSIX signals it rides on.
//
// Who has a console. As on Windows, a process has a console only when it is a
// console program started from one or given a new one, or after AllocConsole.
// A program linked with w32_winmain (it has WinMain) is a GUI program and never
// starts with one: w32_winmain defines the symbol w32_gui_subsystem, which
// kernel32 looks for when it is loaded, as Windows reads the subsystem from a
// program's header. Any other program is a console program, and has:
//
//   - started from outside the platform (a host shell, ctest, any program that
//     is not ours): a new console, one per such start. The host's terminal
//     session is no console here: two programs started from one shell share
//     nothing;
//   - started by CreateProcessA: its parent's console; a new one when the
//     parent has none, or with CREATE_NEW_CONSOLE or CREATE_NO_WINDOW; none with
//     DETACHED_PROCESS (with CREATE_NEW_CONSOLE as well: ERROR_INVALID_PARAMETER);
//   - started by the service control manager: none.
//
// A parent tells its child in the variable W32_CONSOLE: the parent's pid,
// "join", "new" or "none", the console's name, and the Ctrl+C flag below. A
// process whose parent is not the pid written there was started by a program
// that passed the variable on, and counts as started from outside.
// AllocConsole gives a process without a console a new one (ERROR_ACCESS_DENIED
// when it has one); FreeConsole leaves it, and succeeds without one too, as
// current Windows and Wine do. GetConsoleWindow is NULL without a console;
// with one it is a handle that stands for the console's window, which no
// process of this host shows, so that user32 knows no window by it (as it
// knows none of another process's windows).
//
// Whom an event reaches. GenerateConsoleCtrlEvent in a process without a
// console fails with ERROR_INVALID_HANDLE and signals nobody. Otherwise it
// reaches the live processes attached to the caller's console, all of them for
// group 0, else those of that process group; the caller too, when it is one of
// them. The members are found in the machine's console registry
// (consoleregistry.h), which a process enters as soon as others may share its
// console: when it starts as a member of its parent's, and before it first
// starts a child into its own (again after the machine prefix changed under
// it). Until then it is alone in its console, and its events reach only itself.
// A child joins as the platform's library is loaded, before its main(): an
// event generated between CreateProcessA's return and that moment misses it,
// where Windows attaches the child before it runs. A child made by fork()
// alone keeps its parent's console but is no member of it.
// Only CTRL_C_EVENT and CTRL_BREAK_EVENT can be generated (87 for the others).
//
// Process groups are the host's: a child started with CREATE_NEW_PROCESS_GROUP
// leads a new one, whose id is its pid; other children stay in their parent's;
// a process started from outside is in whatever group the host gave it.
// CTRL_BREAK_EVENT with a group reaches the console's members in that group;
// CTRL_C_EVENT with a nonzero group reaches nobody and succeeds, as Windows
// documents; a group without members succeeds as well, as on Wine.
//
// Ctrl+C disabled. SetConsoleCtrlHandler(NULL, TRUE) ignores SIGINT itself and
// (NULL, FALSE) takes it back. The state passes to every child that
// CreateProcessA starts; a new group's leader starts with it set, as if it had
// called SetConsoleCtrlHandler(NULL, TRUE), and so do its children. A process
// started from outside with SIGINT ignored (nohup, a background job of a
// script) keeps ignoring it, but that is the host's doing: its children do not
// inherit it.
//
// Events and signals. Each console control event travels as a POSIX signal,
// so that a JVM or any other host library inside the process sees it as its
// own kind of interrupt:
//
//   CTRL_C_EVENT        SIGINT      (default handler: exit code 130)
//   CTRL_BREAK_EVENT    SIGQUIT     (131; a JVM answers it with a thread dump, as on Windows)
//   CTRL_CLOSE_EVENT    SIGTERM     (143; a SIGTERM from outside arrives as this event)
//   CTRL_LOGOFF_EVENT   SIGHUP      (129)
//   CTRL_SHUTDOWN_EVENT SIGTERM     (143)
//
// A generated event is queued (sigqueue) to each process it reaches, with the
// event as the signal's value. The default handler, which runs when no handler
// of the chain returns TRUE, ends the process with ExitProcess(128 + signal),
// which runs no atexit handler (processapi.cpp): the same code that the host's
// own default disposition and a JVM give, where Windows would give
// STATUS_CONTROL_C_EXIT (0xC000013A), which a host exit status cannot hold. A
// process that has not yet installed our handlers ends by the host's default
// disposition, with the same code.
//
// Signals from outside. A host signal (a kill, a Ctrl+C typed at the host's
// terminal, which reaches the terminal's foreground process group) arrives as
// its event whether the process has a console or not. That is kept: it is the
// host's way to stop a program, as the task manager and the shutdown of
// Windows are, and a Windows service without a console receives the log-off
// and the shutdown through its handlers too.
//
// Delivery. Our signal handler only writes the event into a pipe; a
// dispatcher thread reads it and runs the chain on a new thread for each
// event, as Windows does: last registered first, until a handler returns TRUE.
// Our handlers are installed on the first SetConsoleCtrlHandler, or when a
// process generates an event that reaches itself; before that the host's
// defaults apply. A signal that is ignored when we take the signals stays
// ignored (it is how a process started with Ctrl+C ignored keeps ignoring it).
//
// Sharing the signals with a JVM (measured with JDK 17 through JNI, in the
// tests of console_jvm_tests.cpp):
//
//   - JNI_CreateJavaVM replaces the handlers of SIGINT, SIGTERM, SIGHUP and
//     SIGQUIT that are installed before it, ours included. On SIGINT, SIGTERM
//     and SIGHUP it runs the Java shutdown hooks and calls exit() with 130,
//     143 or 129 (so the process's atexit handlers run too).
//   - A signal that is ignored when the JVM is created stays ignored.
//   - With -Xrs the JVM installs none of these handlers; ours stay. Our default
//     handler's ExitProcess then runs neither Java shutdown hooks nor atexit
//     handlers.
//
// So the JVM's own Ctrl+C handling is reached by a generated Ctrl+C only in a
// process that has a console: from itself or from another member of it.
//
// So that the chain keeps Windows' order around the JVM, SetConsoleCtrlHandler
// (fn, TRUE) takes the signals back whenever someone else's handler has
// replaced ours, and puts that foreign handler into the chain at the place it
// would have on Windows: above the handlers registered before it, below fn.
// A foreign handler in the chain is called with the event's signal and ends
// the chain. Thus:
//
//   - A handler registered before the JVM was created never sees the events
//     the JVM takes: Ctrl+C reaches the JVM as SIGINT, it runs its shutdown
//     hooks and the process exits with 130.
//   - A handler registered again after the JVM exists runs first: answering
//     TRUE to CTRL_LOGOFF_EVENT keeps the process (and the JVM) running, and
//     answering FALSE to CTRL_C_EVENT passes it on to the JVM as before.
//   - With -Xrs the chain handles every event, down to the default handler.
#pragma once

#include <windows.h>

#include <csignal>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace k32 {

// --- The console of this process (consoleattach.cpp)

// The environment variable through which a parent hands its child the child's console.
extern const char* const kConsoleVariable;

bool HasConsole();

// The processes that an event for the group (0: all) reaches; false without a console.
bool ConsoleRecipients(DWORD group, std::vector<pid_t>& recipients);

// The W32_CONSOLE entry ("W32_CONSOLE=...") of the environment of a child started with
// these creation flags. When the child is to share our console, this process enters the
// registry first. ERROR_INVALID_PARAMETER for flags that contradict each other.
DWORD ConsoleForChild(DWORD creationFlags, std::string& entry);

// --- Signals (consolesignals.cpp)

// The signal that carries an event (0 for none), and the event that a signal from outside means.
int SignalForEvent(DWORD event);
DWORD EventForSignal(int signal);

// Handlers of another library found on our signals, by signal.
using ForeignHandlers = std::map<int, struct sigaction>;

// Puts our handler on every console signal that is not ignored and returns the foreign
// handlers it replaced, which the caller puts into the chain (holding the chain's lock).
// Starts the dispatcher on first use.
ForeignHandlers TakeConsoleSignals();
// Takes the signals, unless that has happened before: for a process that generates an
// event without having registered a handler. It never takes them back from a JVM.
void TakeConsoleSignalsOnce();
// Ignores SIGINT, or puts our handler on it again; the state passes to children.
void SetCtrlCIgnored(bool ignored);
bool IsCtrlCIgnored();

// --- The handler chain (consolechain.cpp)

// Runs the chain for an event on the calling thread; the default handler ends the process.
void RunHandlerChain(DWORD event);

} // namespace k32
