// The connections of the service processes: hello, status reports, and the controls sent down.
#pragma once

#include "advapi32/scm_protocol.h"

#include <mutex>
#include <sys/socket.h>

namespace scm {

class ServiceLink {
  public:
    explicit ServiceLink(int fd) : fd_(fd) {}
    ~ServiceLink();
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    // Never blocks: a service that does not read what it is sent counts as gone, so that no
    // service can hold up the daemon.
    bool Send(const advapi::MessageWriter& message);
    // Ends the connection; its reader sees the end.
    void Shut();

  private:
    int fd_;
};

// Serves the service process that said hello on the connection, until the connection ends;
// a process that is not the one the daemon started for the service is sent away.
void ServeServiceProcess(int fd, const ucred& peer, advapi::MessageReader& hello);

} // namespace scm
