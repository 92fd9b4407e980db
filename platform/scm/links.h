// The connections of the service processes: hello, status reports, and the controls sent down.
#pragma once

#include "messages.h"

#include "advapi32/scm_protocol.h"

#include <memory>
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

// Takes the connection on which a process said hello. A process that is not the one the daemon
// started for the service is sent away (and the connection closed): null. Otherwise the link
// is the service's, and its first message sent. Takes the lock itself.
std::shared_ptr<ServiceLink> WelcomeServiceProcess(int fd, const ucred& peer, const Request& hello);

// Takes one message of a service's link; false once the link is no longer the service's.
bool TakeServiceMessage(const std::string& service, const std::shared_ptr<ServiceLink>& link,
                        const std::string& bytes);

// The link's connection has ended.
void EndServiceLink(const std::string& service, const std::shared_ptr<ServiceLink>& link);

} // namespace scm
