// The table of client requests, and the checks that every request about a service makes.
#include "requests.h"

#include "advapi32/scm_access.h"

namespace scm {
namespace {

using advapi::ScmRequest;

struct Entry {
    ScmRequest request;
    RequestHandler handler;
};

const Entry kHandlers[] = {
    {ScmRequest::OpenManager, OpenManager},     {ScmRequest::OpenService, OpenService},
    {ScmRequest::CreateService, CreateService}, {ScmRequest::ChangeConfig, ChangeConfig},
    {ScmRequest::DeleteService, DeleteService}, {ScmRequest::QueryConfig, QueryConfig},
    {ScmRequest::StartService, StartService},   {ScmRequest::ControlService, ControlService},
    {ScmRequest::QueryStatus, QueryStatus},     {ScmRequest::Shutdown, Shutdown},
    {ScmRequest::Identify, Identify},
};

} // namespace

DWORD AnswerRequest(ScmRequest request, advapi::MessageReader& fields, const Caller& caller,
                    advapi::MessageWriter& payload) {
    for (const auto& entry : kHandlers) {
        if (entry.request != request)
            continue;
        DWORD error = entry.handler(fields, caller, payload);
        return fields.Ok() ? error : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    }
    return ERROR_INVALID_FUNCTION;
}

DWORD FindTarget(advapi::MessageReader& fields, const Caller& caller, DWORD right,
                 ServiceConfig& config) {
    std::string name = fields.Text();
    DWORD claimed = fields.Number();
    if (!fields.Ok())
        return ERROR_INVALID_PARAMETER;
    if (!advapi::HoldsRight(advapi::ScObject::Service, claimed, right, caller.administrator))
        return ERROR_ACCESS_DENIED;
    if (!advapi::IsValidServiceName(name.c_str()))
        return ERROR_INVALID_NAME;
    return ReadService(name, config);
}

} // namespace scm
