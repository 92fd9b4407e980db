// Console events as POSIX signals: our signal handler, the dispatcher, GenerateConsoleCtrlEvent.
#include "console.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace k32 {
namespace {

constexpr int kConsoleSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

std::atomic<int> wakeFd{-1}; // write end of the pipe to the dispatcher
std::atomic<bool> ctrlCIgnored{false};

bool IsGenerated(const siginfo_t* info) {
    return info && info->si_code == SI_QUEUE;
}

// Async-signal-safe: only hands the event to the dispatcher. A signal that
// GenerateConsoleCtrlEvent queued, here or in another process, carries its exact event.
void OnConsoleSignal(int signal, siginfo_t* info, void*) {
    int saved = errno;
    DWORD event = EventForSignal(signal);
    if (IsGenerated(info) && SignalForEvent(info->si_value.sival_int) == signal)
        event = static_cast<DWORD>(info->si_value.sival_int);
    unsigned char byte = static_cast<unsigned char>(event);
    int fd = wakeFd.load(std::memory_order_relaxed);
    if (fd >= 0 && write(fd, &byte, 1) < 0) {
        // a full pipe drops the event; there is no one to tell in a signal handler
    }
    errno = saved;
}

bool IsOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == OnConsoleSignal;
}

bool IsFunction(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) ||
           (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void InstallOurs(int signal) {
    struct sigaction action {};
    action.sa_sigaction = OnConsoleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Each event's chain runs on a thread of its own, so that a slow handler holds up no other event.
void Dispatch(int readFd) {
    unsigned char byte;
    for (;;) {
        ssize_t n = read(readFd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        DWORD event = byte;
        try {
            std::thread(RunHandlerChain, event).detach();
        } catch (const std::system_error&) {
            RunHandlerChain(event);
        }
    }
}

void StartDispatcher() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        wakeFd.store(fds[1]);
        std::thread(Dispatch, fds[0]).detach();
    });
}

} // namespace

int SignalForEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGQUIT;
    case CTRL_CLOSE_EVENT:
        return SIGTERM;
    case CTRL_LOGOFF_EVENT:
        return SIGHUP;
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    default:
        return 0;
    }
}

DWORD EventForSignal(int signal) {
    switch (signal) {
    case SIGINT:
        return CTRL_C_EVENT;
    case SIGQUIT:
        return CTRL_BREAK_EVENT;
    case SIGHUP:
        return CTRL_LOGOFF_EVENT;
    default:
        return CTRL_CLOSE_EVENT;
    }
}

ForeignHandlers TakeConsoleSignals() {
    StartDispatcher();
    ForeignHandlers foreign;
    for (int signal : kConsoleSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (IsOurs(current) || (!IsFunction(current) && current.sa_handler == SIG_IGN))
            continue;
        if (IsFunction(current))
            foreign[signal] = current;
        InstallOurs(signal);
    }
    return foreign;
}

void SetCtrlCIgnored(bool ignored) {
    ctrlCIgnored = ignored;
    if (!ignored) {
        InstallOurs(SIGINT);
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool IsCtrlCIgnored() {
    return ctrlCIgnored;
}

namespace {

// Queues the event to each recipient, this process last; one that has just ended is skipped.
void QueueEvent(DWORD event, const std::vector<pid_t>& recipients) {
    int signal = SignalForEvent(event);
    sigval value{};
    value.sival_int = static_cast<int>(event);
    bool self = false;
    for (pid_t pid : recipients) {
        if (pid == getpid())
            self = true;
        else
            sigqueue(pid, signal, value);
    }
    if (self) {
        TakeConsoleSignalsOnce();
        sigqueue(getpid(), signal, value);
    }
}

} // namespace
} // namespace k32

extern "C" BOOL WINAPI GenerateConsoleCtrlEvent(DWORD dwCtrlEvent, DWORD dwProcessGroupId) {
    if (dwCtrlEvent != CTRL_C_EVENT && dwCtrlEvent != CTRL_BREAK_EVENT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!k32::HasConsole()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dwProcessGroupId != 0 && dwCtrlEvent == CTRL_C_EVENT)
        return TRUE; // Windows never delivers Ctrl+C to a process group
    std::vector<pid_t> recipients;
    if (!k32::ConsoleRecipients(dwProcessGroupId, recipients)) { // freed meanwhile
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    k32::QueueEvent(dwCtrlEvent, recipients);
    return TRUE;
}
