// A service process's connection: its hello checked against the run, then its messages.
#include "links.h"

#include "log.h"
#include "runtime.h"

#include "host/files.h"
#include "host/sockets.h"

namespace scm {
namespace {

using advapi::MessageReader;
using advapi::MessageWriter;
using advapi::ServiceMessage;

MessageWriter MessageOf(ServiceMessage kind) {
    MessageWriter m;
    m.Number(static_cast<uint32_t>(kind));
    return m;
}

struct Hello {
    std::string name, token;
    bool mainStarted = false, reported = false;
    SERVICE_STATUS status{};
};

// The run that the hello belongs to: the token of its start and the process it started.
ServiceRuntime* RunOf(const Hello& hello, const ucred& peer) {
    ServiceRuntime* rt = FindRuntime(hello.name);
    if (!rt || rt->token.empty() || rt->token != hello.token || rt->pid != peer.pid)
        return nullptr;
    return rt;
}

// Lock held. False when the process is sent away.
bool Welcome(const Hello& hello, const ucred& peer, const std::shared_ptr<ServiceLink>& link) {
    ServiceRuntime* rt = RunOf(hello, peer);
    if (!rt) {
        Log("refused a service connection for \"%s\" from process %d", hello.name.c_str(),
            static_cast<int>(peer.pid));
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
          MessageReader& message) {
    ServiceRuntime* rt = FindRuntime(name);
    if (!rt || rt->link != link)
        return false;
    switch (static_cast<ServiceMessage>(message.Number())) {
    case ServiceMessage::Started:
        rt->mainStarted = true;
        Changed();
        break;
    case ServiceMessage::Status: {
        SERVICE_STATUS status = message.Status();
        if (message.Ok())
            RecordStatus(*rt, status);
        break;
    }
    case ServiceMessage::ControlDone:
        rt->controlsDone.insert(message.Number());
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

void ServeServiceProcess(int fd, const ucred& peer, MessageReader& m) {
    auto link = std::make_shared<ServiceLink>(fd);
    Hello hello;
    hello.name = m.Text();
    hello.token = m.Text();
    hello.mainStarted = m.Number() != 0;
    hello.reported = m.Number() != 0;
    hello.status = m.Status();
    Manager& manager = TheManager();
    {
        std::lock_guard<std::mutex> guard(manager.lock);
        if (!m.Ok() || !Welcome(hello, peer, link))
            return;
    }
    MessageReader message;
    while (advapi::ReceiveScmMessage(fd, message)) {
        std::lock_guard<std::mutex> guard(manager.lock);
        if (!Take(hello.name, link, message))
            return;
    }
    std::lock_guard<std::mutex> guard(manager.lock);
    ServiceRuntime* rt = FindRuntime(hello.name);
    if (rt && rt->link == link) {
        rt->link.reset();
        manager.changed.notify_all();
    }
}

} // namespace scm
