// StartServiceCtrlDispatcherA: the service main function's thread, then controls until stopped.
#include "service_process.h"

#include "../host/files.h"

#include <cstdlib>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <thread>

namespace advapi {
namespace {

// Machine milliseconds. The daemon gives a service as long to connect as the first limit, and
// a stopped service this long to have its last report delivered across a daemon restart.
const uint64_t kConnectLimit = 30000;
const uint64_t kReconnectRound = 30000;
const uint64_t kFinalReportLimit = 30000;

// An own-process service's table may name its one service as it likes, so an entry of
// another name still runs it.
LPSERVICE_MAIN_FUNCTIONA EntryFor(const SERVICE_TABLE_ENTRYA* table, const std::string& name) {
    for (const SERVICE_TABLE_ENTRYA* e = table; e->lpServiceName; ++e) {
        if (strcasecmp(e->lpServiceName, name.c_str()) == 0 && e->lpServiceProc)
            return e->lpServiceProc;
    }
    return table[0].lpServiceProc;
}

void SendLocked(ServiceProcess& p, const MessageWriter& message) {
    if (p.connection >= 0 && !SendScmMessage(p.connection, message))
        p.connectionBroken = true;
}

MessageWriter MessageOf(ServiceMessage kind) {
    MessageWriter m;
    m.Number(static_cast<uint32_t>(kind));
    return m;
}

void StartServiceMain(ServiceProcess& p, LPSERVICE_MAIN_FUNCTIONA main,
                      std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> guard(p.lock);
    p.arguments = std::move(arguments);
    for (auto& argument : p.arguments)
        p.argumentPointers.push_back(&argument[0]);
    p.argumentPointers.push_back(nullptr);
    DWORD count = static_cast<DWORD>(p.arguments.size());
    LPSTR* vector = p.argumentPointers.data();
    std::thread([main, count, vector] { main(count, vector); }).detach();
    p.mainStarted = true;
    SendLocked(p, MessageOf(ServiceMessage::Started));
}

// The handler runs without the lock: it reports its status itself.
void RunControl(ServiceProcess& p, MessageReader& message) {
    uint32_t sequence = message.Number();
    DWORD control = message.Number();
    LPHANDLER_FUNCTION handler;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        handler = p.handler;
    }
    if (handler)
        handler(control);
    std::lock_guard<std::mutex> guard(p.lock);
    SendLocked(p, MessageOf(ServiceMessage::ControlDone).Number(sequence));
}

// False when the daemon no longer knows the service, which then runs on unmanaged. A service
// that stops meanwhile leaves the rest to Finish.
bool Reconnect(ServiceProcess& p) {
    for (;;) {
        MessageReader answer;
        ServiceMessage kind;
        LinkResult result = ConnectService(p, kReconnectRound, answer, kind);
        if (result != LinkResult::TimedOut)
            return result == LinkResult::Connected;
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.stopped)
            return true;
    }
}

void ReceiveFrom(ServiceProcess& p, int connection) {
    MessageReader message;
    if (!ReceiveScmMessage(connection, message)) {
        std::lock_guard<std::mutex> guard(p.lock);
        p.connectionBroken = true;
        return;
    }
    if (static_cast<ServiceMessage>(message.Number()) == ServiceMessage::Control)
        RunControl(p, message);
}

void Serve(ServiceProcess& p) {
    bool managed = true;
    for (;;) {
        int connection;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            if (p.stopped)
                return;
            connection = p.connectionBroken ? -1 : p.connection;
        }
        if (managed && connection < 0) {
            managed = Reconnect(p);
            continue;
        }
        pollfd fds[2] = {{p.wake, POLLIN, 0}, {managed ? connection : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0)
            continue;
        if (fds[0].revents) {
            eventfd_t value;
            eventfd_read(p.wake, &value);
        }
        if (fds[1].revents)
            ReceiveFrom(p, connection);
    }
}

void Disconnect(ServiceProcess& p) {
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.connection >= 0)
        host::Close(p.connection);
    p.connection = -1;
    p.dispatching = false;
}

// The last report, SERVICE_STOPPED, must reach the daemon, which otherwise takes the end of
// the process for a failure.
void Finish(ServiceProcess& p) {
    bool undelivered;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        undelivered = p.connection < 0 || p.connectionBroken;
    }
    MessageReader answer;
    ServiceMessage kind;
    if (undelivered)
        ConnectService(p, kFinalReportLimit, answer, kind);
    Disconnect(p);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace
} // namespace advapi

extern "C" BOOL WINAPI
StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* lpServiceStartTable) {
    using namespace advapi;
    if (!lpServiceStartTable || !lpServiceStartTable[0].lpServiceName ||
        !lpServiceStartTable[0].lpServiceProc)
        return Fail(ERROR_INVALID_DATA);
    const char* name = std::getenv(kServiceNameVariable);
    const char* token = std::getenv(kServiceTokenVariable);
    if (!name || !token)
        return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    ServiceProcess& p = TheServiceProcess();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.dispatching)
            return Fail(ERROR_SERVICE_ALREADY_RUNNING);
        p.dispatching = true;
        p.name = name;
        p.token = token;
        if (p.wake < 0)
            p.wake = eventfd(0, EFD_CLOEXEC);
    }
    unsetenv(kServiceNameVariable); // the service's own children are no services
    unsetenv(kServiceTokenVariable);
    MessageReader answer;
    ServiceMessage kind;
    if (ConnectService(p, kConnectLimit, answer, kind) != LinkResult::Connected ||
        kind != ServiceMessage::Start) {
        Disconnect(p);
        return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    }
    StartServiceMain(p, EntryFor(lpServiceStartTable, p.name), answer.Texts());
    Serve(p);
    Finish(p);
    return TRUE;
}
