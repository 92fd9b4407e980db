// The pool of threads that answer client requests, and the answer of one request.
#include "workers.h"

#include "listener.h"
#include "log.h"
#include "messages.h"
#include "requests.h"
#include "runtime.h"

#include "host/files.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace scm {
namespace {

using advapi::MessageWriter;

const int kWorkers = 16;
const int kWorkersForUsers = 12; // the others are kept for the trusted users
const int kWorkersPerUser = 4;
const int kRequestsPerUser = 16; // waiting and in answer

struct Pool {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<ClientRequest> queue;
    // Of the users who are not trusted: their requests in hand (waiting or in answer), and
    // those in answer.
    std::map<uid_t, int> inHand, answering;
    int answeringForUsers = 0;
};

Pool& ThePool() {
    static Pool* pool = new Pool; // its threads use it up to the daemon's exit
    return *pool;
}

void Count(std::map<uid_t, int>& counts, uid_t uid, int change) {
    if ((counts[uid] += change) == 0)
        counts.erase(uid);
}

int CountOf(const std::map<uid_t, int>& counts, uid_t uid) {
    auto it = counts.find(uid);
    return it == counts.end() ? 0 : it->second;
}

// The first queued request that a thread may take now. Lock held.
std::deque<ClientRequest>::iterator NextAnswerable(Pool& pool) {
    for (auto it = pool.queue.begin(); it != pool.queue.end(); ++it) {
        uid_t uid = it->peer.uid;
        if (IsTrustedUser(uid) || (pool.answeringForUsers < kWorkersForUsers &&
                                   CountOf(pool.answering, uid) < kWorkersPerUser))
            return it;
    }
    return pool.queue.end();
}

// False when the reply could not go: the client has not read the one before, or has gone.
bool Reply(int fd, DWORD error, const MessageWriter& payload) {
    MessageWriter reply;
    reply.Number(error).Append(payload);
    if (reply.Bytes().size() > advapi::kMaxScmMessage) {
        // Only a service whose registry values exceed Windows' bounds has a reply this long.
        Log("a reply of %zu bytes is too long to send", reply.Bytes().size());
        reply = MessageWriter().Number(ERROR_INVALID_DATA);
    }
    // One reply fits the connection's buffer, as its client reads each before the next request.
    return advapi::SendScmMessage(fd, reply, false);
}

// Answers the request on its connection; false when the reply could not go.
bool AnswerOn(const ClientRequest& client) {
    Request request = DecodeRequest(client.bytes);
    Caller caller;
    caller.uid = client.peer.uid;
    caller.pid = client.peer.pid;
    caller.administrator = client.peer.uid == 0;
    MessageWriter payload;
    DWORD error;
    try {
        error = AnswerRequest(request, caller, payload);
    } catch (const std::exception& failure) { // out of memory or threads: the request fails
        Log("a request of process %d failed: %s", static_cast<int>(caller.pid), failure.what());
        error = ERROR_NOT_ENOUGH_MEMORY;
        payload = MessageWriter();
    }
    bool sent = Reply(client.fd, error, payload);
    if (request.kind == advapi::ScmRequest::Shutdown && error == ERROR_SUCCESS) {
        // Under the lock no change is half made, so the state file is current; the services
        // run on and connect again to the next daemon.
        TheManager().lock.lock();
        _exit(0);
    }
    return sent;
}

void Answer(const ClientRequest& client) {
    if (AnswerOn(client))
        AwaitNextRequest(client.fd, client.peer);
    else
        host::Close(client.fd);
}

void Work() {
    Pool& pool = ThePool();
    for (;;) {
        std::unique_lock<std::mutex> lock(pool.lock);
        auto next = pool.queue.end();
        pool.ready.wait(lock, [&] { return (next = NextAnswerable(pool)) != pool.queue.end(); });
        ClientRequest client = std::move(*next);
        pool.queue.erase(next);
        uid_t uid = client.peer.uid;
        bool counted = !IsTrustedUser(uid);
        if (counted) {
            Count(pool.answering, uid, 1);
            ++pool.answeringForUsers;
        }
        lock.unlock();
        Answer(client);
        lock.lock();
        if (counted) {
            Count(pool.answering, uid, -1);
            Count(pool.inHand, uid, -1);
            --pool.answeringForUsers;
        }
        bool heldBack = !pool.queue.empty();
        lock.unlock();
        if (heldBack)
            pool.ready.notify_one(); // one held back for this user's share may go now
    }
}

} // namespace

bool IsTrustedUser(uid_t uid) {
    return uid == 0 || uid == geteuid();
}

bool AnswersAtOnce(advapi::ScmRequest kind) {
    switch (kind) {
    case advapi::ScmRequest::OpenService:
    case advapi::ScmRequest::QueryStatus:
    case advapi::ScmRequest::QueryConfig:
    case advapi::ScmRequest::Identify:
        return true;
    default:
        return false;
    }
}

bool AnswerAtOnce(const ClientRequest& request) {
    return AnswerOn(request);
}

bool StartWorkers() {
    int started = 0;
    for (int i = 0; i < kWorkers; ++i) {
        try {
            std::thread(Work).detach();
            ++started;
        } catch (const std::system_error& failure) {
            Log("cannot start a thread for requests: %s", failure.what());
        }
    }
    return started > 0;
}

void QueueRequest(ClientRequest client) {
    Pool& pool = ThePool();
    uid_t uid = client.peer.uid;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (IsTrustedUser(uid) || CountOf(pool.inHand, uid) < kRequestsPerUser) {
            if (!IsTrustedUser(uid))
                Count(pool.inHand, uid, 1);
            pool.queue.push_back(std::move(client));
            pool.ready.notify_one();
            return;
        }
    }
    LogRefusal("refused a request of process %d of user %u: it has %d in hand",
               static_cast<int>(client.peer.pid), static_cast<unsigned>(uid), kRequestsPerUser);
    Reply(client.fd, RPC_S_SERVER_TOO_BUSY, MessageWriter());
    host::Close(client.fd);
}

} // namespace scm
