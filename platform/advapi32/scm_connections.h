// The connections this process keeps to its machine's daemon, one request at a time on each.
//
// A request takes an idle connection, or makes one when none is idle, and gives it back once
// its reply is in, so that a process asking again and again pays no connect and no accept.
// The daemon reads the caller's identity from the socket, which tells the credentials of the
// connect, so a connection is only ever taken again by the process and the effective user that
// made it, for the machine it was made for: a fork's child, a caller that changed its effective
// user or a process that now names another machine makes a new one. The sockets close on exec.
//
// A kept connection may have ended meanwhile: the daemon restarted, or it dropped a connection
// that stayed idle past its limit or beyond its bounds. A request sent on it then fails before
// the daemon has read it (see ManagerExchange), and the request goes again on a new connection.
#pragma once

#include "scm_protocol.h"

#include <string>
#include <sys/types.h>

namespace advapi {

struct ManagerConnection {
    int fd = -1;
    bool reused = false; // taken from the idle ones, not made for this request
    std::string machine; // the daemon's socket name
    uid_t user = 0;      // the effective user at the connect
};

// An idle connection of this process, user and machine, or a new one (fd -1 with errno when
// no daemon answers).
ManagerConnection TakeManagerConnection();
// A connection made for this request, never an idle one.
ManagerConnection NewManagerConnection();

// Keeps the connection for the next request (or closes it when enough are idle).
void KeepManagerConnection(ManagerConnection& connection);

// Makes sure that this process can reach the daemon, asking it nothing: an idle connection that
// is still open, or a new one. False, with errno, when no daemon listens.
bool ReachManager();

void CloseManagerConnection(ManagerConnection& connection);

enum class ManagerExchange {
    Answered,
    Undelivered, // the daemon never read the request: it may go again elsewhere
    Lost,        // the daemon read it and went away without an answer
};

// Sends the request and receives its reply on the connection.
ManagerExchange ExchangeWithManager(int fd, const MessageWriter& request, MessageReader& reply);

} // namespace advapi
