// The requests that open, create, change, delete and describe services.
#include "requests.h"

#include "config_rules.h"
#include "log.h"
#include "runtime.h"

#include "advapi32/scm_access.h"

namespace scm {
namespace {

using advapi::MessageReader;
using advapi::MessageWriter;
using advapi::ScObject;

bool AreValidDependencies(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const char* service = name.c_str() + (name[0] == SC_GROUP_IDENTIFIERA ? 1 : 0);
        if (!advapi::IsValidServiceName(service))
            return false;
    }
    return true;
}

DWORD CheckConfig(const ServiceConfig& c) {
    if (!IsValidType(c.type) || !IsValidStart(c.start) || !IsValidErrorControl(c.errorControl) ||
        c.imagePath.empty() || c.displayName.empty() || c.displayName.size() > 256 ||
        !AreValidDependencies(c.dependencies))
        return ERROR_INVALID_PARAMETER;
    if (DWORD error = CheckNames(c))
        return error;
    return CheckDependencies(c);
}

void ChangeNumber(DWORD& field, DWORD value) {
    if (value != SERVICE_NO_CHANGE)
        field = value;
}

template <class T> void ChangeField(T& field, MessageReader& fields, T (MessageReader::*read)()) {
    bool present = fields.Number() != 0;
    T value = (fields.*read)();
    if (present)
        field = value;
}

void SetAccount(ServiceConfig& c, const std::string& account) {
    c.objectName = account.empty() ? "LocalSystem" : account;
}

} // namespace

DWORD OpenManager(MessageReader& fields, const Caller& caller, MessageWriter& reply) {
    DWORD desired = fields.Number();
    DWORD granted = 0;
    if (!fields.Ok() ||
        !advapi::GrantAccess(ScObject::Manager, desired, caller.administrator, granted))
        return ERROR_ACCESS_DENIED;
    reply.Number(granted);
    return ERROR_SUCCESS;
}

DWORD OpenService(MessageReader& fields, const Caller& caller, MessageWriter& reply) {
    DWORD managerAccess = fields.Number();
    std::string name = fields.Text();
    DWORD desired = fields.Number();
    if (!fields.Ok() || !advapi::HoldsRight(ScObject::Manager, managerAccess, SC_MANAGER_CONNECT,
                                            caller.administrator))
        return ERROR_ACCESS_DENIED;
    if (!advapi::IsValidServiceName(name.c_str()))
        return ERROR_INVALID_NAME;
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig config;
    if (DWORD error = ReadService(name, config))
        return error;
    DWORD granted = 0;
    if (!advapi::GrantAccess(ScObject::Service, desired, caller.administrator, granted))
        return ERROR_ACCESS_DENIED;
    reply.Number(granted).Text(config.name);
    return ERROR_SUCCESS;
}

DWORD CreateService(MessageReader& fields, const Caller& caller, MessageWriter& reply) {
    DWORD managerAccess = fields.Number();
    ServiceConfig c;
    c.name = fields.Text();
    c.displayName = fields.Text();
    DWORD desired = fields.Number();
    c.type = fields.Number();
    c.start = fields.Number();
    c.errorControl = fields.Number();
    c.imagePath = fields.Text();
    c.group = fields.Text();
    c.dependencies = fields.Texts();
    SetAccount(c, fields.Text());
    DWORD granted = 0;
    if (!fields.Ok() ||
        !advapi::HoldsRight(ScObject::Manager, managerAccess, SC_MANAGER_CREATE_SERVICE,
                            caller.administrator) ||
        !advapi::GrantAccess(ScObject::Service, desired, caller.administrator, granted))
        return ERROR_ACCESS_DENIED;
    if (!advapi::IsValidServiceName(c.name.c_str()))
        return ERROR_INVALID_NAME;
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig existing;
    if (ReadService(c.name, existing) == ERROR_SUCCESS)
        return existing.markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
    if (DWORD error = CheckConfig(c))
        return error;
    if (DWORD error = WriteService(c))
        return error;
    ForgetRuntime(c.name); // the runs of an earlier service of that name are not this one's
    Changed();
    Log("%s: created by user %u", c.name.c_str(), static_cast<unsigned>(caller.uid));
    reply.Number(granted).Text(c.name);
    return ERROR_SUCCESS;
}

DWORD ChangeConfig(MessageReader& fields, const Caller& caller, MessageWriter&) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(fields, caller, SERVICE_CHANGE_CONFIG, c))
        return error;
    DWORD type = fields.Number(), start = fields.Number(), errorControl = fields.Number();
    ChangeNumber(c.type, type);
    ChangeNumber(c.start, start);
    ChangeNumber(c.errorControl, errorControl);
    ChangeField(c.imagePath, fields, &MessageReader::Text);
    ChangeField(c.group, fields, &MessageReader::Text);
    ChangeField(c.dependencies, fields, &MessageReader::Texts);
    std::string account = c.objectName;
    ChangeField(account, fields, &MessageReader::Text);
    SetAccount(c, account);
    ChangeField(c.displayName, fields, &MessageReader::Text);
    if (!fields.Ok())
        return ERROR_INVALID_PARAMETER;
    if (c.markedForDelete)
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (DWORD error = CheckConfig(c))
        return error;
    Log("%s: changed by user %u", c.name.c_str(), static_cast<unsigned>(caller.uid));
    return WriteService(c);
}

DWORD DeleteService(MessageReader& fields, const Caller& caller, MessageWriter&) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(fields, caller, DELETE, c))
        return error;
    if (c.markedForDelete)
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    Log("%s: deleted by user %u", c.name.c_str(), static_cast<unsigned>(caller.uid));
    if (!IsStopped(FindRuntime(c.name)))
        return MarkForDelete(c.name); // it goes when it stops
    ForgetRuntime(c.name);
    Changed();
    return RemoveService(c.name);
}

DWORD QueryConfig(MessageReader& fields, const Caller& caller, MessageWriter& reply) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(fields, caller, SERVICE_QUERY_CONFIG, c))
        return error;
    reply.Number(c.type).Number(c.start).Number(c.errorControl).Text(c.imagePath).Text(c.group);
    reply.Texts(c.dependencies).Text(c.objectName.empty() ? "LocalSystem" : c.objectName);
    reply.Text(c.displayName);
    return ERROR_SUCCESS;
}

} // namespace scm
