// Decoding the daemon's incoming messages: each kind's fields, in the order its sender writes them.
#include "messages.h"

namespace scm {
namespace {

using advapi::MessageReader;
using advapi::ScmRequest;
using advapi::ServiceMessage;

ServiceTarget ReadTarget(MessageReader& r) {
    ServiceTarget target;
    target.name = r.Text();
    target.claimed = r.Number();
    return target;
}

// A flag, then the field; the field is there when the flag is not 0.
template <class T> std::optional<T> ReadOptional(MessageReader& r, T (MessageReader::*read)()) {
    bool present = r.Number() != 0;
    T value = (r.*read)();
    return present ? std::optional<T>(std::move(value)) : std::nullopt;
}

CreateServiceRequest ReadCreate(MessageReader& r) {
    CreateServiceRequest q;
    q.managerAccess = r.Number();
    q.config.name = r.Text();
    q.config.displayName = r.Text();
    q.desired = r.Number();
    q.config.type = r.Number();
    q.config.start = r.Number();
    q.config.errorControl = r.Number();
    q.config.imagePath = r.Text();
    q.config.group = r.Text();
    q.config.dependencies = r.Texts();
    q.config.objectName = r.Text();
    q.password = ReadOptional(r, &MessageReader::Text);
    return q;
}

ChangeConfigRequest ReadChange(MessageReader& r, const ServiceTarget& target) {
    ChangeConfigRequest q;
    q.target = target;
    q.type = r.Number();
    q.start = r.Number();
    q.errorControl = r.Number();
    q.imagePath = ReadOptional(r, &MessageReader::Text);
    q.group = ReadOptional(r, &MessageReader::Text);
    q.dependencies = ReadOptional(r, &MessageReader::Texts);
    q.account = ReadOptional(r, &MessageReader::Text);
    q.displayName = ReadOptional(r, &MessageReader::Text);
    q.password = ReadOptional(r, &MessageReader::Text);
    return q;
}

HelloRequest ReadHello(MessageReader& r) {
    HelloRequest q;
    q.name = r.Text();
    q.token = r.Text();
    q.mainStarted = r.Number() != 0;
    q.reported = r.Number() != 0;
    q.status = r.Status();
    return q;
}

bool IsTargeted(ScmRequest kind) {
    switch (kind) {
    case ScmRequest::ChangeConfig:
    case ScmRequest::StartService:
    case ScmRequest::ControlService:
    case ScmRequest::DeleteService:
    case ScmRequest::QueryStatus:
    case ScmRequest::QueryConfig:
        return true;
    default:
        return false;
    }
}

// The requests about one service: the service first, then what the kind adds.
void ReadTargeted(ScmRequest kind, MessageReader& r, Request& request) {
    ServiceTarget target = ReadTarget(r);
    bool targetRead = r.Ok();
    switch (kind) {
    case ScmRequest::ChangeConfig:
        request.fields = ReadChange(r, target);
        break;
    case ScmRequest::StartService:
        request.fields = StartServiceRequest{target, r.Texts()};
        break;
    case ScmRequest::ControlService:
        // The right that the call needs depends on the control, so without it nothing is checked.
        request.fields = ControlServiceRequest{target, r.Number()};
        targetRead = false;
        break;
    default:
        request.fields = TargetRequest{target};
        break;
    }
    request.decoded = r.Whole() ? Decoded::Whole : targetRead ? Decoded::Partial : Decoded::Broken;
}

} // namespace

Request DecodeRequest(const std::string& bytes) {
    MessageReader r(bytes);
    Request request;
    request.kind = static_cast<ScmRequest>(r.Number());
    if (!r.Ok())
        return request;
    if (IsTargeted(request.kind)) {
        ReadTargeted(request.kind, r, request);
        return request;
    }
    switch (request.kind) {
    case ScmRequest::OpenService: {
        OpenServiceRequest q;
        q.managerAccess = r.Number();
        q.name = r.Text();
        q.desired = r.Number();
        request.fields = q;
        break;
    }
    case ScmRequest::CreateService:
        request.fields = ReadCreate(r);
        break;
    case ScmRequest::Hello:
        request.fields = ReadHello(r);
        break;
    case ScmRequest::Shutdown:
    case ScmRequest::Identify:
        request.fields = BareRequest{};
        break;
    default:
        request.decoded = Decoded::Unknown;
        return request;
    }
    request.decoded = r.Whole() ? Decoded::Whole : Decoded::Broken;
    return request;
}

const ServiceTarget* TargetOf(const Request& request) {
    if (auto* q = std::get_if<ChangeConfigRequest>(&request.fields))
        return &q->target;
    if (auto* q = std::get_if<StartServiceRequest>(&request.fields))
        return &q->target;
    if (auto* q = std::get_if<ControlServiceRequest>(&request.fields))
        return &q->target;
    if (auto* q = std::get_if<TargetRequest>(&request.fields))
        return &q->target;
    return nullptr;
}

ServiceReport DecodeServiceMessage(const std::string& bytes) {
    MessageReader r(bytes);
    ServiceReport report;
    report.kind = static_cast<ServiceMessage>(r.Number());
    switch (report.kind) {
    case ServiceMessage::Started:
        break;
    case ServiceMessage::Status:
        report.status = r.Status();
        break;
    case ServiceMessage::ControlDone:
        report.sequence = r.Number();
        break;
    default:
        return report;
    }
    report.whole = r.Whole();
    return report;
}

} // namespace scm
