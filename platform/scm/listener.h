// The daemon's socket: listening, and the one thread that reads every connection.
//
// One thread waits on all connections at once. A client's first message, its
// request, goes to the workers (workers.h), which answer it and close the
// connection; a service process's connection, after its hello, stays with
// this thread for the process's life. So an idle connection holds no thread.
//
// A client has 30 s of machine time (at least 5 s of real time) to send its request, as long as a
// started service has to connect; one that has sent nothing then is dropped. The connections that
// wait for their request are bounded: 16 for a user (a new one drops that user's oldest) and 256 in
// all (a new one drops the oldest of the user who has the most), so that idle connections take
// neither threads nor the descriptors that other callers need.
#pragma once

#include <string>

namespace scm {

// The listening socket of the machine's daemon, or -1 with a message.
int ListenForRequests(std::string& failure);

// Serves the connections for good.
[[noreturn]] void ServeForever(int listener);

} // namespace scm
