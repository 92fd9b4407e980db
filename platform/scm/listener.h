// The daemon's socket: listening, and the one thread that reads every connection.
//
// One thread waits on all connections at once. It answers the requests that
// never wait itself (workers.h); any other request goes to the workers, which
// answer it and give the connection back to this thread. Either way the
// connection then waits for the client's next request, so that a client may
// keep it for many requests, one at a time. A service process's connection,
// after its hello, stays with this thread for the process's life. So an idle
// connection holds no thread.
//
// A client has 30 s of machine time (at least 5 s of real time) to send a request, as long as a
// started service has to connect; one that has sent nothing then, since its connect or its last
// answer, is dropped. The connections that wait for their request are bounded: 16 for a user (a
// new one drops that user's oldest) and 256 in all (a new one drops the oldest of the user who has
// the most), so that idle connections take neither threads nor the descriptors that other callers
// need.
#pragma once

#include <string>
#include <sys/socket.h>

namespace scm {

// The listening socket of the machine's daemon, or -1 with a message.
int ListenForRequests(std::string& failure);

// A client's connection whose request has been answered: it waits for the next request, or
// closes when the listener is not serving yet. Any thread.
void AwaitNextRequest(int fd, const ucred& peer);

// Serves the connections for good.
[[noreturn]] void ServeForever(int listener);

} // namespace scm
