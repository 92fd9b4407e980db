// The service side of a service process: what its dispatcher and its status reports share.
//
// The daemon starts a service process with the service's name and a one-time
// token in its environment. StartServiceCtrlDispatcherA connects with them,
// receives the start arguments, runs the service main function on a thread
// of its own and then keeps the calling (main) thread: it runs the control
// handler for each control the daemon sends, and returns once the service has
// reported SERVICE_STOPPED. SetServiceStatus sends each report from whatever
// thread calls it. When the connection breaks (the daemon restarts) the
// dispatcher connects again with the same token; its hello carries the last
// status, so no report made meanwhile is lost.
#pragma once

#include "scm_protocol.h"

#include <mutex>
#include <string>
#include <vector>

namespace advapi {

struct ServiceProcess {
    std::mutex lock;
    bool dispatching = false; // StartServiceCtrlDispatcherA runs
    std::string name, token;
    int connection = -1; // to the daemon; -1 while there is none
    bool connectionBroken = false;
    int wake = -1; // an eventfd that wakes the dispatcher
    bool mainStarted = false;
    bool stopped = false; // SERVICE_STOPPED has been reported
    bool reported = false;
    SERVICE_STATUS status{};
    LPHANDLER_FUNCTION handler = nullptr;
    std::vector<std::string> arguments; // the service main function's, kept for its whole life
    std::vector<char*> argumentPointers;
};

ServiceProcess& TheServiceProcess();

// The one status handle of the process.
SERVICE_STATUS_HANDLE ServiceStatusHandle();

// Wakes the dispatcher thread to look at the state again.
void WakeDispatcher(ServiceProcess& process);

// The hello with which the process (re)connects: its name, token and state. Lock held.
MessageWriter HelloOf(const ServiceProcess& process);

// Connects to the daemon and says hello, trying again with growing pauses until the limit (in
// machine milliseconds) has passed or the daemon refuses the token. Once connected the
// connection is the process's and answer holds the daemon's first message, after its kind.
enum class LinkResult { Connected, Refused, TimedOut };
LinkResult ConnectService(ServiceProcess& process, uint64_t limitMs, MessageReader& answer,
                          ServiceMessage& kind);

} // namespace advapi
