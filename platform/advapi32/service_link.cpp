// A service process's connection to the daemon: the hello, and connecting again after a break.
#include "service_process.h"

#include "../host/clock.h"
#include "../host/files.h"
#include "../host/sockets.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>

namespace advapi {
namespace {

// Pauses between attempts, in machine milliseconds: short at first, as a restarting daemon
// is back within moments, then no longer than this, so a service is found again soon.
const uint64_t kFirstPause = 50;
const uint64_t kLongestPause = 1000;
// How long the daemon may take to answer a hello before the attempt counts as failed.
const uint64_t kHelloAnswerLimit = 30000;

int RealMilliseconds(uint64_t machineMs) {
    auto real = std::chrono::ceil<std::chrono::milliseconds>(host::RealDuration(machineMs));
    return static_cast<int>(std::min<long long>(real.count(), 0x7FFFFFFF));
}

void LimitReceiving(int fd, uint64_t machineMs) {
    auto real =
        std::chrono::duration_cast<std::chrono::microseconds>(host::RealDuration(machineMs));
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(real.count() / 1000000);
    limit.tv_usec = static_cast<suseconds_t>(real.count() % 1000000);
    host::Setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// The hello is sent and the connection taken under the lock, so that no status report made
// meanwhile goes past both the hello and the connection.
LinkResult TryConnect(ServiceProcess& p, MessageReader& answer, ServiceMessage& kind) {
    int fd = ConnectToManager();
    if (fd < 0)
        return LinkResult::TimedOut;
    std::lock_guard<std::mutex> guard(p.lock);
    LimitReceiving(fd, kHelloAnswerLimit);
    if (!SendScmMessage(fd, HelloOf(p)) || !ReceiveScmMessage(fd, answer)) {
        host::Close(fd);
        return LinkResult::TimedOut;
    }
    kind = static_cast<ServiceMessage>(answer.Number());
    if (!answer.Ok() || (kind != ServiceMessage::Start && kind != ServiceMessage::Resume)) {
        host::Close(fd);
        return LinkResult::Refused;
    }
    LimitReceiving(fd, 0);
    if (p.connection >= 0)
        host::Close(p.connection);
    p.connection = fd;
    p.connectionBroken = false;
    return LinkResult::Connected;
}

// Ends early when the dispatcher is woken, and takes the wake-up with it.
void Pause(ServiceProcess& p, uint64_t machineMs) {
    pollfd w{p.wake, POLLIN, 0};
    if (poll(&w, 1, RealMilliseconds(machineMs)) > 0) {
        eventfd_t value;
        eventfd_read(p.wake, &value);
    }
}

} // namespace

ServiceProcess& TheServiceProcess() {
    static ServiceProcess* process = new ServiceProcess; // outlives static destructors
    return *process;
}

SERVICE_STATUS_HANDLE ServiceStatusHandle() {
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(&TheServiceProcess());
}

void WakeDispatcher(ServiceProcess& process) {
    if (process.wake >= 0)
        eventfd_write(process.wake, 1);
}

MessageWriter HelloOf(const ServiceProcess& p) {
    MessageWriter hello;
    hello.Number(static_cast<uint32_t>(ScmRequest::Hello)).Text(p.name).Text(p.token);
    hello.Number(p.mainStarted).Number(p.reported).Status(p.status);
    return hello;
}

LinkResult ConnectService(ServiceProcess& p, uint64_t limitMs, MessageReader& answer,
                          ServiceMessage& kind) {
    auto deadline = host::DeadlineAfter(limitMs);
    uint64_t pause = kFirstPause;
    for (;;) {
        LinkResult result = TryConnect(p, answer, kind);
        if (result != LinkResult::TimedOut || std::chrono::steady_clock::now() >= deadline)
            return result;
        Pause(p, pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace advapi
