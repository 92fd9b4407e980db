// Accepting the daemon's connections, reading the clients' requests and the services' messages.
//
// The wait on all connections is epoll's, which like poll stays outside the fault table: no
// Windows function reports its failure.
#include "listener.h"

#include "links.h"
#include "log.h"
#include "workers.h"

#include "advapi32/scm_protocol.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/sockets.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace scm {
namespace {

using advapi::MessageWriter;
using Clock = std::chrono::steady_clock;

// Machine milliseconds that a client has to send its request, and never less than a few real
// seconds: a machine clock sped up for tests must not drop a client that a loaded host merely
// kept from running between its connect and its send.
const uint64_t kRequestLimit = 30000;
const auto kLeastRequestLimit = std::chrono::seconds(5);
const size_t kWaitingPerUser = 16;
const size_t kWaitingInAll = 256;
// Work done for one event before the others have their turn.
const int kAcceptsPerTurn = 64;
const int kMessagesPerTurn = 16;
// How long the listener, after a turn with work, looks for the next before it sleeps, in real
// time: a client that asks again at once finds it awake. Only after work, so an idle daemon sleeps.
const auto kNextRequestWatch = std::chrono::microseconds(50);
// After a failed accept that no spare descriptor helps, a pause before the next, in real time.
const auto kAcceptPause = std::chrono::milliseconds(100);
// Descriptors the daemon needs: its waiting connections, the requests in hand, the services'
// links and processes, the registry and the log.
const rlim_t kDescriptorsNeeded = 2048;

struct Connection {
    ucred peer{};
    // A client's connection until its request arrives.
    Clock::time_point deadline;
    std::list<int>::iterator arrival;
    bool answered = false; // it has had a request answered: a kept connection, idle by right
    // A service process's connection, after its hello.
    std::shared_ptr<ServiceLink> link;
    std::string service;
};

enum class Got { Message, Nothing, Ended, Oversized };

// The connections that the workers have answered, on their way back to the listener. A worker
// adds each to the listener's wait under this lock, so the listener never sees one that its wait
// does not hold yet, nor drops one whose adding is still to come.
struct Answered {
    std::mutex lock;
    int epoll = -1;
    std::vector<std::pair<int, ucred>> connections;
};

Answered& TheAnswered() {
    static Answered* answered = new Answered; // the workers use it up to the daemon's exit
    return *answered;
}

class Listener {
  public:
    explicit Listener(int fd);
    void Turn();

  private:
    void AcceptSome();
    bool ShedOneConnection();
    void Admit(int fd);
    void AwaitRequest(int fd, const ucred& peer);
    void TakeAnswered();
    void DropOldestOf(uid_t uid, const char* why);
    uid_t UserWithMostWaiting() const;
    void Read(int fd);
    void ReadRequest(int fd);
    void ReadLink(int fd);
    void StopWaiting(int fd);
    void WaitAgain(int fd);
    void Forget(int fd);
    void Drop(int fd);
    void DropExpired();
    int Timeout() const;
    int WaitForEvents(epoll_event* events, int most);
    Got Receive(int fd, std::string& bytes);

    int listener_, epoll_, spare_;
    std::unordered_map<int, Connection> connections_;
    std::list<int> waiting_; // the connections waiting for their request, oldest first
    std::map<uid_t, size_t> waitingOf_;
    std::vector<char> buffer_;
    bool busy_ = false; // the last turn had work
};

// The spare descriptor is given up when the daemon runs out, to take a connection and close it.
int OpenSpare() {
    return host::Open("/dev/null", O_RDONLY | O_CLOEXEC);
}

Listener::Listener(int fd)
    : listener_(fd), epoll_(epoll_create1(EPOLL_CLOEXEC)), spare_(OpenSpare()),
      buffer_(advapi::kMaxScmMessage + 1) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
    std::lock_guard<std::mutex> guard(TheAnswered().lock);
    TheAnswered().epoll = epoll_;
}

void Listener::Turn() {
    epoll_event events[64];
    int n = WaitForEvents(events, 64);
    if (n < 0 && errno != EINTR) {
        Log("cannot wait for connections: %s", std::strerror(errno));
        std::this_thread::sleep_for(kAcceptPause);
    }
    TakeAnswered();
    for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        try {
            if (fd == listener_)
                AcceptSome();
            else
                Read(fd);
        } catch (const std::exception& failure) {
            // Out of memory: the daemon goes on; a connection caught halfway may stay open.
            Log("a connection failed: %s", failure.what());
        }
    }
    DropExpired();
}

// A single processor has no client that could ask meanwhile: it sleeps at once there.
int Listener::WaitForEvents(epoll_event* events, int most) {
    if (busy_ && !advapi::RunsOnOneProcessor()) {
        auto until = Clock::now() + kNextRequestWatch;
        do {
            int n = epoll_wait(epoll_, events, most, 0);
            if (n != 0)
                return n;
            sched_yield();
        } while (Clock::now() < until);
    }
    int n = epoll_wait(epoll_, events, most, Timeout());
    busy_ = n > 0;
    return n;
}

int Listener::Timeout() const {
    if (waiting_.empty())
        return -1;
    auto left = connections_.at(waiting_.front()).deadline - Clock::now();
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::max<long long>(0, std::min<long long>(ms, 60000)));
}

void Listener::AcceptSome() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        int fd = host::Accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            Admit(fd);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EMFILE || errno == ENFILE) && ShedOneConnection())
            continue;
        LogRefusal("accept failed: %s", std::strerror(errno));
        std::this_thread::sleep_for(kAcceptPause);
        return;
    }
}

// Out of descriptors: the spare one makes room to take the next connection and send it away,
// so that it does not stay queued, and the listener ready, for good.
bool Listener::ShedOneConnection() {
    if (spare_ < 0)
        return false;
    host::Close(spare_);
    int fd = host::Accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        advapi::SendScmMessage(fd, MessageWriter().Number(RPC_S_SERVER_TOO_BUSY), false);
        host::Close(fd);
    }
    spare_ = OpenSpare();
    LogRefusal("out of descriptors: a connection was sent away");
    return fd >= 0;
}

void Listener::Admit(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (host::Getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        host::Close(fd);
        return;
    }
    AwaitRequest(fd, peer);
}

// A watched connection starts waiting for a request, within the bounds of waiting connections.
void Listener::AwaitRequest(int fd, const ucred& peer) {
    if (!IsTrustedUser(peer.uid) && waitingOf_[peer.uid] >= kWaitingPerUser)
        DropOldestOf(peer.uid, "the user has too many connections waiting");
    if (waiting_.size() >= kWaitingInAll)
        DropOldestOf(UserWithMostWaiting(), "too many connections are waiting");
    Connection& c = connections_[fd];
    c.peer = peer;
    c.deadline = std::max(host::DeadlineAfter(kRequestLimit), Clock::now() + kLeastRequestLimit);
    c.arrival = waiting_.insert(waiting_.end(), fd);
    ++waitingOf_[peer.uid];
}

// The connections answered since the last turn; the wait holds them already.
void Listener::TakeAnswered() {
    std::vector<std::pair<int, ucred>> answered;
    {
        std::lock_guard<std::mutex> guard(TheAnswered().lock);
        answered.swap(TheAnswered().connections);
    }
    for (const auto& entry : answered) {
        AwaitRequest(entry.first, entry.second);
        connections_.at(entry.first).answered = true;
    }
}

void Listener::DropOldestOf(uid_t uid, const char* why) {
    for (int fd : waiting_) {
        const ucred& peer = connections_.at(fd).peer;
        if (peer.uid != uid)
            continue;
        if (!connections_.at(fd).answered)
            LogRefusal("dropped the oldest waiting connection of user %u (process %d): %s",
                       static_cast<unsigned>(uid), static_cast<int>(peer.pid), why);
        Drop(fd);
        return;
    }
}

uid_t Listener::UserWithMostWaiting() const {
    uid_t most = 0;
    size_t count = 0;
    for (const auto& entry : waitingOf_) {
        if (entry.second > count) {
            most = entry.first;
            count = entry.second;
        }
    }
    return most;
}

void Listener::Read(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    if (it->second.link)
        ReadLink(fd);
    else
        ReadRequest(fd);
}

Got Listener::Receive(int fd, std::string& bytes) {
    ssize_t n;
    do
        n = host::Recv(fd, buffer_.data(), buffer_.size(), MSG_TRUNC | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Got::Nothing : Got::Ended;
    if (n == 0)
        return Got::Ended;
    if (static_cast<size_t>(n) > advapi::kMaxScmMessage)
        return Got::Oversized;
    bytes.assign(buffer_.data(), static_cast<size_t>(n));
    return Got::Message;
}

void Listener::ReadRequest(int fd) {
    std::string bytes;
    switch (Receive(fd, bytes)) {
    case Got::Nothing:
        return;
    case Got::Ended:
        return Drop(fd);
    case Got::Oversized: {
        const ucred& peer = connections_.at(fd).peer;
        LogRefusal("refused a request longer than %zu bytes from process %d of user %u",
                   advapi::kMaxScmMessage, static_cast<int>(peer.pid),
                   static_cast<unsigned>(peer.uid));
        advapi::SendScmMessage(fd, MessageWriter().Number(ERROR_INVALID_PARAMETER), false);
        return Drop(fd);
    }
    case Got::Message:
        break;
    }
    ucred peer = connections_.at(fd).peer;
    advapi::MessageReader first(bytes);
    auto kind = static_cast<advapi::ScmRequest>(first.Number());
    if (AnswersAtOnce(kind)) {
        if (!AnswerAtOnce(ClientRequest{fd, peer, std::move(bytes)}))
            return Drop(fd);
        return WaitAgain(fd);
    }
    StopWaiting(fd);
    if (kind != advapi::ScmRequest::Hello) {
        connections_.erase(fd);
        return QueueRequest(ClientRequest{fd, peer, std::move(bytes)});
    }
    Request hello = DecodeRequest(bytes);
    std::shared_ptr<ServiceLink> link = WelcomeServiceProcess(fd, peer, hello);
    if (!link) {
        connections_.erase(fd); // sent away, and closed
        return;
    }
    Connection& c = connections_.at(fd);
    c.service = std::get<HelloRequest>(hello.fields).name;
    c.link = link;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
}

void Listener::ReadLink(int fd) {
    for (int i = 0; i < kMessagesPerTurn; ++i) {
        Connection& c = connections_.at(fd);
        std::string bytes;
        Got got = Receive(fd, bytes);
        if (got == Got::Nothing)
            return;
        if (got == Got::Message && TakeServiceMessage(c.service, c.link, bytes))
            continue;
        if (got != Got::Message)
            EndServiceLink(c.service, c.link);
        return Forget(fd);
    }
}

// The connection is no longer waiting for its request, nor watched.
void Listener::StopWaiting(int fd) {
    Connection& c = connections_.at(fd);
    waiting_.erase(c.arrival);
    if (--waitingOf_[c.peer.uid] == 0)
        waitingOf_.erase(c.peer.uid);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

// A connection answered here: it waits for the next request as if it had just come.
void Listener::WaitAgain(int fd) {
    Connection& c = connections_.at(fd);
    waiting_.erase(c.arrival);
    c.arrival = waiting_.insert(waiting_.end(), fd);
    c.deadline = std::max(host::DeadlineAfter(kRequestLimit), Clock::now() + kLeastRequestLimit);
    c.answered = true;
}

// A service's link: unwatched and let go (its descriptor closes with the last holder).
void Listener::Forget(int fd) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    connections_.erase(fd);
}

// A waiting connection: closed unanswered.
void Listener::Drop(int fd) {
    StopWaiting(fd);
    connections_.erase(fd);
    host::Close(fd);
}

void Listener::DropExpired() {
    auto now = Clock::now();
    while (!waiting_.empty()) {
        int fd = waiting_.front();
        const Connection& c = connections_.at(fd);
        if (c.deadline > now)
            return;
        // A client that kept its connection after an answer connects again when it asks next.
        if (!c.answered)
            LogRefusal("dropped a connection of process %d of user %u that sent no request in time",
                       static_cast<int>(c.peer.pid), static_cast<unsigned>(c.peer.uid));
        Drop(fd);
    }
}

// Enough descriptors for the bounds above, where the host's hard limit allows them.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsNeeded)
        return;
    limit.rlim_cur = std::min(limit.rlim_max, kDescriptorsNeeded);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

// Past the fault table, as the daemon's lock (main.cpp): faults given to the daemon are for the
// requests it serves, and it must come up to serve them.
int ListenForRequests(std::string& failure) {
    RaiseDescriptorLimit();
    std::string name = advapi::ManagerSocketName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(fd, 128) == 0)
        return fd;
    failure = std::string("cannot listen for requests: ") + std::strerror(errno);
    if (fd >= 0)
        close(fd);
    return -1;
}

void AwaitNextRequest(int fd, const ucred& peer) {
    Answered& answered = TheAnswered();
    std::lock_guard<std::mutex> guard(answered.lock);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (answered.epoll < 0 || epoll_ctl(answered.epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        host::Close(fd);
        return;
    }
    answered.connections.emplace_back(fd, peer);
}

void ServeForever(int listener) {
    Listener serving(listener);
    for (;;)
        serving.Turn();
}

} // namespace scm
