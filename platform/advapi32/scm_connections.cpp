// The kept connections to the daemon: the idle ones of this process, taken and given back.
#include "scm_connections.h"

#include "../host/files.h"
#include "../host/sockets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace advapi {
namespace {

// How long a client looks for the answer before it sleeps on it, in real time: the daemon answers
// an open or a query in far less, and the answer then finds its client awake instead of paying
// for a wake-up. Bounded, so a client whose daemon is slow sleeps as before.
constexpr auto kAnswerWatch = std::chrono::microseconds(50);

// Idle connections kept at most: enough for a few threads asking at once, few enough that a
// process holds little of what the daemon allows a user (16 connections waiting).
constexpr size_t kIdleConnections = 4;

struct IdleConnections {
    std::mutex lock;
    pid_t owner = 0; // the process whose connections these are
    std::vector<ManagerConnection> idle;

    // The idle connections of another process (inherited through fork) are not ours to use.
    void ForgetInherited() {
        if (owner == getpid())
            return;
        for (auto& c : idle)
            host::Close(c.fd);
        idle.clear();
        owner = getpid();
    }
};

IdleConnections* const theIdle = new IdleConnections; // outlives static destructors

// A fork in the middle of a take or a give-back must not leave the child's lock held.
void LockForFork() {
    theIdle->lock.lock();
}
void UnlockInParent() {
    theIdle->lock.unlock();
}
void UnlockInChild() {
    theIdle->ForgetInherited();
    theIdle->lock.unlock();
}

IdleConnections& Idle() {
    static const bool registered = pthread_atfork(LockForFork, UnlockInParent, UnlockInChild) == 0;
    (void)registered;
    return *theIdle;
}

ManagerConnection Connect(std::string machine, uid_t user) {
    ManagerConnection c;
    c.machine = std::move(machine);
    c.user = user;
    c.fd = ConnectToManager();
    return c;
}

// Looks for the answer without sleeping for a moment; yields each time, so that the daemon, when
// it shares this processor, runs first. On a single processor no one else answers meanwhile.
void WatchBrieflyForAnswer(int fd) {
    if (RunsOnOneProcessor())
        return;
    pollfd ready{fd, POLLIN, 0};
    auto until = std::chrono::steady_clock::now() + kAnswerWatch;
    do {
        if (poll(&ready, 1, 0) != 0)
            return;
        sched_yield();
    } while (std::chrono::steady_clock::now() < until);
}

// An idle connection has nothing to read: readable or hung up, the daemon has closed it.
bool EndedMeanwhile(const ManagerConnection& connection) {
    pollfd state{connection.fd, POLLIN | POLLRDHUP, 0};
    return poll(&state, 1, 0) != 0;
}

} // namespace

ManagerConnection TakeManagerConnection() {
    std::string machine = ManagerSocketName();
    uid_t user = geteuid();
    IdleConnections& pool = Idle();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.ForgetInherited();
        auto it = std::find_if(pool.idle.rbegin(), pool.idle.rend(), [&](const auto& c) {
            return c.user == user && c.machine == machine;
        });
        if (it != pool.idle.rend()) {
            ManagerConnection c = std::move(*it);
            pool.idle.erase(std::next(it).base());
            c.reused = true;
            return c;
        }
    }
    return Connect(std::move(machine), user);
}

ManagerConnection NewManagerConnection() {
    return Connect(ManagerSocketName(), geteuid());
}

void KeepManagerConnection(ManagerConnection& connection) {
    IdleConnections& pool = Idle();
    ManagerConnection left; // the longest idle, when too many are: the likeliest to be dropped
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.ForgetInherited();
        if (pool.idle.size() >= kIdleConnections) {
            left = std::move(pool.idle.front());
            pool.idle.erase(pool.idle.begin());
        }
        pool.idle.push_back(std::move(connection));
    }
    connection = ManagerConnection();
    CloseManagerConnection(left);
}

bool ReachManager() {
    ManagerConnection connection = TakeManagerConnection();
    if (connection.fd >= 0 && connection.reused && EndedMeanwhile(connection)) {
        CloseManagerConnection(connection);
        connection = NewManagerConnection();
    }
    if (connection.fd < 0)
        return false;
    KeepManagerConnection(connection);
    return true;
}

void CloseManagerConnection(ManagerConnection& connection) {
    if (connection.fd >= 0)
        host::Close(connection.fd);
    connection.fd = -1;
}

ManagerExchange ExchangeWithManager(int fd, const MessageWriter& request, MessageReader& reply) {
    // One send is one whole message or nothing: a send that failed delivered nothing.
    if (!SendScmMessage(fd, request))
        return ManagerExchange::Undelivered;
    WatchBrieflyForAnswer(fd);
    errno = 0;
    if (ReceiveScmMessage(fd, reply))
        return ManagerExchange::Answered;
    // A peer that closes with the request still unread leaves the reset behind; one that read
    // it and ended leaves a plain end.
    return errno == ECONNRESET ? ManagerExchange::Undelivered : ManagerExchange::Lost;
}

} // namespace advapi
