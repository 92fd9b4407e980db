// The dispatch of client requests, and the checks that every request about a service makes.
#include "requests.h"

#include "runtime.h"

#include "advapi32/scm_access.h"

namespace scm {
namespace {

using advapi::ScmRequest;

// The right that a request about a service needs; ControlService's depends on its control.
DWORD RightFor(ScmRequest kind) {
    switch (kind) {
    case ScmRequest::ChangeConfig:
        return SERVICE_CHANGE_CONFIG;
    case ScmRequest::StartService:
        return SERVICE_START;
    case ScmRequest::DeleteService:
        return DELETE;
    case ScmRequest::QueryConfig:
        return SERVICE_QUERY_CONFIG;
    default:
        return SERVICE_QUERY_STATUS;
    }
}

// A request broken after its service: the caller's rights on the service come first.
DWORD RefusePartial(const Request& request, const Caller& caller) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig config;
    DWORD error = FindTarget(*TargetOf(request), caller, RightFor(request.kind), config);
    return error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
}

template <class Fields, class Handler>
DWORD Call(Handler handler, const Request& request, const Caller& caller, MessageWriter& reply) {
    return handler(std::get<Fields>(request.fields), caller, reply);
}

} // namespace

DWORD AnswerRequest(const Request& request, const Caller& caller, MessageWriter& reply) {
    switch (request.decoded) {
    case Decoded::Unknown:
        return ERROR_INVALID_FUNCTION;
    case Decoded::Broken:
        return ERROR_INVALID_PARAMETER;
    case Decoded::Partial:
        return RefusePartial(request, caller);
    case Decoded::Whole:
        break;
    }
    switch (request.kind) {
    case ScmRequest::OpenService:
        return Call<OpenServiceRequest>(OpenService, request, caller, reply);
    case ScmRequest::CreateService:
        return Call<CreateServiceRequest>(CreateService, request, caller, reply);
    case ScmRequest::ChangeConfig:
        return Call<ChangeConfigRequest>(ChangeConfig, request, caller, reply);
    case ScmRequest::DeleteService:
        return Call<TargetRequest>(DeleteService, request, caller, reply);
    case ScmRequest::StartService:
        return Call<StartServiceRequest>(StartService, request, caller, reply);
    case ScmRequest::ControlService:
        return Call<ControlServiceRequest>(ControlService, request, caller, reply);
    case ScmRequest::QueryStatus:
        return Call<TargetRequest>(QueryStatus, request, caller, reply);
    case ScmRequest::QueryConfig:
        return Call<TargetRequest>(QueryConfig, request, caller, reply);
    case ScmRequest::Shutdown:
        return Call<BareRequest>(Shutdown, request, caller, reply);
    case ScmRequest::Identify:
        return Call<BareRequest>(Identify, request, caller, reply);
    default:
        return ERROR_INVALID_FUNCTION; // a hello is no client request
    }
}

DWORD FindTarget(const ServiceTarget& target, const Caller& caller, DWORD right,
                 ServiceConfig& config) {
    if (!advapi::HoldsRight(advapi::ScObject::Service, target.claimed, right, caller.administrator))
        return ERROR_ACCESS_DENIED;
    if (!advapi::IsValidServiceName(target.name))
        return ERROR_INVALID_NAME;
    return ReadService(target.name, config);
}

} // namespace scm
