// The daemon's socket: listening, and the threads that serve its connections.
#pragma once

#include <string>

namespace scm {

// The listening socket of the machine's daemon, or -1 with a message.
int ListenForRequests(std::string& failure);

// Accepts connections for good. Each runs on a thread of its own: a client's request is
// answered and the connection closed; a service process keeps its connection.
[[noreturn]] void ServeForever(int listener);

} // namespace scm
