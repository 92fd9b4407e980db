// The threads that answer the clients' requests: a fixed set, shared fairly among the users.
//
// A request may take long (a start waits up to 30 s for its service, a control
// for the service's handler), so requests are answered on a pool of threads
// that start with the daemon and are fixed in number, never on a thread of
// their own. A user other than the administrator may hold only a few of them
// at once, and such users together leave some for the administrator, so no
// client keeps the manager from answering root. A user may have a bounded
// number of requests waiting and in answer; one more is answered at once with
// RPC_S_SERVER_TOO_BUSY, as Windows' RPC answers a server that has all the
// calls it takes.
#pragma once

#include "advapi32/scm_protocol.h"

#include <string>
#include <sys/socket.h>
#include <sys/types.h>

namespace scm {

// A request as read from its connection, which it holds until it has been answered.
struct ClientRequest {
    int fd = -1;
    ucred peer{};
    std::string bytes;
};

// Starts the threads; false when none could be started.
bool StartWorkers();

// Hands the request to the next thread that may take it, which answers it and gives its
// connection back to the listener for the next request, or answers RPC_S_SERVER_TOO_BUSY at once
// (and closes the connection) when its user has all it may have.
void QueueRequest(ClientRequest request);

// The requests that never wait (the opens and the queries, which look at what the daemon knows
// and change nothing) are answered by the listener itself, as a thread of the pool would only add
// its wake-up to each: true for such a request.
bool AnswersAtOnce(advapi::ScmRequest kind);

// Answers such a request on the calling thread; false when the reply could not go (the
// connection is the caller's to close then, and to keep otherwise).
bool AnswerAtOnce(const ClientRequest& request);

// The users whose requests and connections are never held back: the administrator, and the
// daemon's own user (a user's own machine may run its daemon as that user).
bool IsTrustedUser(uid_t uid);

} // namespace scm
