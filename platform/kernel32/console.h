// Console control events on this host: the handler chain and the POSIX signals it rides on.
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
// The default handler, which runs when no handler of the chain returns TRUE,
// ends the process with ExitProcess(128 + signal), which runs no atexit
// handler (processapi.cpp): the same code that the host's own default
// disposition and a JVM give, where Windows would give
// STATUS_CONTROL_C_EXIT (0xC000013A), which a host exit status cannot hold.
//
// Delivery. Our signal handler only writes the event into a pipe; a
// dispatcher thread reads it and runs the chain on a new thread for each
// event, as Windows does: last registered first, until a handler returns TRUE.
// Our handlers are installed on the first SetConsoleCtrlHandler or
// GenerateConsoleCtrlEvent; before that the host's defaults apply. A signal
// that is ignored when we take the signals stays ignored (it is how a process
// started with Ctrl+C ignored keeps ignoring it); SetConsoleCtrlHandler(NULL,
// TRUE) ignores SIGINT itself and (NULL, FALSE) takes it back.
//
// GenerateConsoleCtrlEvent(CTRL_C_EVENT or CTRL_BREAK_EVENT, 0) signals this
// process only. On Windows it reaches every process of the console; here the
// processes that CreateProcessA starts count as having consoles of their own
// (as console programs started by a program without a console have), and the
// host process group may hold processes that are not ours at all. With a
// nonzero group, CTRL_BREAK_EVENT goes to that host process group (a child
// started with CREATE_NEW_PROCESS_GROUP leads one) and CTRL_C_EVENT reaches
// nobody, as Windows documents. Other events cannot be generated (87).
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

namespace k32 {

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
// Ignores SIGINT, or puts our handler on it again.
void SetCtrlCIgnored(bool ignored);

// Runs the chain for an event on the calling thread; the default handler ends the process.
void RunHandlerChain(DWORD event);

} // namespace k32
