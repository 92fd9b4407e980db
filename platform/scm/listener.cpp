// Accepting the daemon's connections and answering each client's one request.
#include "listener.h"

#include "links.h"
#include "log.h"
#include "requests.h"
#include "runtime.h"

#include "host/files.h"
#include "host/sockets.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace scm {
namespace {

using advapi::MessageReader;
using advapi::MessageWriter;
using advapi::ScmRequest;

// After a failed accept (out of descriptors, say), a pause before the next, in real time.
const auto kAcceptPause = std::chrono::milliseconds(100);

// Threads beyond this many waiting for connections end.
const int kSpareAcceptors = 4;

// Real seconds a client may take to send its request, so that a silent one holds no thread.
const int kRequestLimitSeconds = 10;

void LimitReceiving(int fd, int seconds) {
    timeval limit{};
    limit.tv_sec = seconds;
    host::Setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void Answer(int fd, ScmRequest request, MessageReader& fields, const ucred& peer) {
    Caller caller;
    caller.uid = peer.uid;
    caller.pid = peer.pid;
    caller.administrator = peer.uid == 0;
    MessageWriter payload;
    DWORD error = AnswerRequest(request, fields, caller, payload);
    MessageWriter reply;
    reply.Number(error).Append(payload);
    advapi::SendScmMessage(fd, reply);
    host::Close(fd);
    if (request == ScmRequest::Shutdown && error == ERROR_SUCCESS) {
        // Under the lock no change is half made, so the state file is current; the services
        // run on and connect again to the next daemon.
        TheManager().lock.lock();
        _exit(0);
    }
}

void HandleConnection(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    MessageReader message;
    LimitReceiving(fd, kRequestLimitSeconds);
    if (host::Getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        !advapi::ReceiveScmMessage(fd, message)) {
        host::Close(fd);
        return;
    }
    auto request = static_cast<ScmRequest>(message.Number());
    if (request != ScmRequest::Hello)
        return Answer(fd, request, message, peer);
    LimitReceiving(fd, 0);
    ServeServiceProcess(fd, peer, message);
}

// Threads wait in accept and each serves the connection it takes. Whenever the last waiting one
// takes a connection another is started, so that no request waits for another to end (a start
// may wait long for its service, a service's connection lasts as long as the service) and a
// quick request needs no new thread; a thread that finds enough others waiting ends.
std::atomic<int> waiting{0};

void Accept(int listener) {
    for (;;) {
        ++waiting;
        int fd = host::Accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (--waiting == 0)
            std::thread(Accept, listener).detach();
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED) {
                Log("accept failed: %s", std::strerror(errno));
                std::this_thread::sleep_for(kAcceptPause);
            }
            continue;
        }
        HandleConnection(fd);
        if (waiting.load() >= kSpareAcceptors)
            return;
    }
}

} // namespace

// Past the fault table, as the daemon's lock (main.cpp): faults given to the daemon are for the
// requests it serves, and it must come up to serve them.
int ListenForRequests(std::string& failure) {
    std::string name = advapi::ManagerSocketName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(fd, 128) == 0)
        return fd;
    failure = std::string("cannot listen for requests: ") + std::strerror(errno);
    if (fd >= 0)
        close(fd);
    return -1;
}

void ServeForever(int listener) {
    Accept(listener);
    for (;;)
        pause(); // the acceptors have ended: never, as the last one always stays
}

} // namespace scm
