// A service process's connection: its hello checked against the run, then its messages.
#include "links.h"

#include "log.h"
#include "runtime.h"

#include "host/files.h"
#include "host/sockets.h"

namespace scm {
namespace {

using advapi::MessageWriter;
using advapi::ServiceMessage;

MessageWriter MessageOf(ServiceMessage kind) {
    MessageWriter m;
    m.Number(static_cast<uint32_t>(kind));
    return m;
}

// The run that the hello belongs to: the token of its start and the process it started.
ServiceRuntime* RunOf(const HelloRequest& hello, const ucred& peer) {
    ServiceRuntime* rt = FindRuntime(hello.name);
    if (!rt || rt->token.empty() || rt->token != hello.token || rt->pid != peer.pid)
        return nullptr;
    return rt;
}

// Lock held. False when the process is sent away.
bool Welcome(const HelloRequest& hello, const ucred& peer,
             const std::shared_ptr<ServiceLink>& link) {
    ServiceRuntime* rt = RunOf(hello, peer);
    if (!rt) {
        LogRefusal("refused a service connection for %s from process %d of user %u",
                   Quoted(hello.name).c_str(), static_cast<int>(peer.pid),
                   static_cast<unsigned>(peer.uid));
        link->Send(MessageWriter().Number(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
        return false;
    }
    if (rt->link)
        rt->link->Shut();
    rt->link = link;
    if (hello.mainStarted)
        rt->mainStarted = true;
    if (rt->mainStarted)
        link->Send(MessageOf(ServiceMessage::Resume));
    else
        link->Send(MessageOf(ServiceMessage::Start).Texts(rt->arguments));
    if (hello.reported)
        RecordStatus(*rt, hello.status);
    Changed();
    return true;
}

// Lock held. False when the link is no longer the service's.
bool Take(const std::string& name, const std::shared_ptr<ServiceLink>& link,
          const ServiceReport& report) {
    ServiceRuntime* rt = FindRuntime(name);
    if (!rt || rt->link != link)
        return false;
    if (!report.whole)
        return true; // broken, or of a kind this daemon does not know: passed over
    switch (report.kind) {
    case ServiceMessage::Started:
        rt->mainStarted = true;
        Changed();
        break;
    case ServiceMessage::Status:
        RecordStatus(*rt, report.status);
        break;
    case ServiceMessage::ControlDone:
        rt->controlsDone.insert(report.sequence);
        TheManager().changed.notify_all();
        break;
    default:
        break;
    }
    return true;
}

} // namespace

ServiceLink::~ServiceLink() {
    host::Close(fd_);
}

bool ServiceLink::Send(const MessageWriter& message) {
    return advapi::SendScmMessage(fd_, message, false);
}

void ServiceLink::Shut() {
    host::Shutdown(fd_, SHUT_RDWR);
}

std::shared_ptr<ServiceLink> WelcomeServiceProcess(int fd, const ucred& peer,
                                                   const Request& hello) {
    auto link = std::make_shared<ServiceLink>(fd);
    const auto* fields = std::get_if<HelloRequest>(&hello.fields);
    if (hello.decoded != Decoded::Whole || !fields) {
        LogRefusal("refused a broken service connection from process %d of user %u",
                   static_cast<int>(peer.pid), static_cast<unsigned>(peer.uid));
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(TheManager().lock);
    return Welcome(*fields, peer, link) ? link : nullptr;
}

bool TakeServiceMessage(const std::string& service, const std::shared_ptr<ServiceLink>& link,
                        const std::string& bytes) {
    ServiceReport report = DecodeServiceMessage(bytes);
    std::lock_guard<std::mutex> guard(TheManager().lock);
    return Take(service, link, report);
}

void EndServiceLink(const std::string& service, const std::shared_ptr<ServiceLink>& link) {
    Manager& manager = TheManager();
    std::lock_guard<std::mutex> guard(manager.lock);
    ServiceRuntime* rt = FindRuntime(service);
    if (rt && rt->link == link) {
        rt->link.reset();
        manager.changed.notify_all();
    }
}

} // namespace scm
