// The requests that open, create, change, delete and describe services.
#include "requests.h"

#include "config_rules.h"
#include "log.h"
#include "logon.h"
#include "runtime.h"

#include "advapi32/scm_access.h"
#include "advapi32/scm_limits.h"

namespace scm {
namespace {

using advapi::ScObject;

bool AreValidDependencies(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        bool group = !name.empty() && name[0] == SC_GROUP_IDENTIFIERA;
        if (!advapi::IsValidServiceName(group ? name.substr(1) : name))
            return false;
    }
    return true;
}

bool HoldsNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// Texts within Windows' bounds, and no NUL inside one, as no Windows caller can send it.
bool AreValidTexts(const ServiceConfig& c) {
    return advapi::AreValidConfigTexts(
               {&c.displayName, &c.imagePath, &c.group, &c.dependencies, &c.objectName}) &&
           !HoldsNul(c.displayName) && !HoldsNul(c.imagePath) && !HoldsNul(c.group) &&
           !HoldsNul(c.objectName);
}

DWORD CheckConfig(const ServiceConfig& c) {
    if (!IsValidType(c.type) || !IsValidStart(c.start) || !IsValidErrorControl(c.errorControl) ||
        c.imagePath.empty() || c.displayName.empty() || !AreValidTexts(c) ||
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

template <class T> void ChangeField(T& field, const std::optional<T>& value) {
    if (value)
        field = *value;
}

void SetAccount(ServiceConfig& c, const std::string& account) {
    c.objectName = account.empty() ? "LocalSystem" : account;
}

} // namespace

DWORD OpenService(const OpenServiceRequest& q, const Caller& caller, MessageWriter& reply) {
    if (!advapi::HoldsRight(ScObject::Manager, q.managerAccess, SC_MANAGER_CONNECT,
                            caller.administrator))
        return ERROR_ACCESS_DENIED;
    if (!advapi::IsValidServiceName(q.name))
        return ERROR_INVALID_NAME;
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig config;
    if (DWORD error = ReadService(q.name, config))
        return error;
    DWORD granted = 0;
    if (!advapi::GrantAccess(ScObject::Service, q.desired, caller.administrator, granted))
        return ERROR_ACCESS_DENIED;
    reply.Number(granted).Text(config.name);
    return ERROR_SUCCESS;
}

DWORD CreateService(const CreateServiceRequest& q, const Caller& caller, MessageWriter& reply) {
    ServiceConfig c = q.config;
    SetAccount(c, q.config.objectName);
    DWORD granted = 0;
    if (!advapi::HoldsRight(ScObject::Manager, q.managerAccess, SC_MANAGER_CREATE_SERVICE,
                            caller.administrator) ||
        !advapi::GrantAccess(ScObject::Service, q.desired, caller.administrator, granted))
        return ERROR_ACCESS_DENIED;
    if (!advapi::IsValidServiceName(c.name))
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
    ForgetGivenPassword(c.name);
    if (q.password) {
        std::string password = *q.password;
        CheckGivenPassword(c, password);
    }
    Changed();
    Log("%s: created by user %u", c.name.c_str(), static_cast<unsigned>(caller.uid));
    reply.Number(granted).Text(c.name);
    return ERROR_SUCCESS;
}

DWORD ChangeConfig(const ChangeConfigRequest& q, const Caller& caller, MessageWriter&) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(q.target, caller, SERVICE_CHANGE_CONFIG, c))
        return error;
    ChangeNumber(c.type, q.type);
    ChangeNumber(c.start, q.start);
    ChangeNumber(c.errorControl, q.errorControl);
    ChangeField(c.imagePath, q.imagePath);
    ChangeField(c.group, q.group);
    ChangeField(c.dependencies, q.dependencies);
    SetAccount(c, q.account.value_or(c.objectName));
    ChangeField(c.displayName, q.displayName);
    if (c.markedForDelete)
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (DWORD error = CheckConfig(c))
        return error;
    Log("%s: changed by user %u", c.name.c_str(), static_cast<unsigned>(caller.uid));
    DWORD error = WriteService(c);
    if (error == ERROR_SUCCESS && q.password) {
        std::string password = *q.password;
        CheckGivenPassword(c, password);
    }
    return error;
}

DWORD DeleteService(const TargetRequest& q, const Caller& caller, MessageWriter&) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(q.target, caller, DELETE, c))
        return error;
    if (c.markedForDelete)
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    Log("%s: deleted by user %u", c.name.c_str(), static_cast<unsigned>(caller.uid));
    if (!IsStopped(FindRuntime(c.name)))
        return MarkForDelete(c.name); // it goes when it stops
    ForgetRuntime(c.name);
    ForgetGivenPassword(c.name);
    Changed();
    return RemoveService(c.name);
}

DWORD QueryConfig(const TargetRequest& q, const Caller& caller, MessageWriter& reply) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(q.target, caller, SERVICE_QUERY_CONFIG, c))
        return error;
    reply.Number(c.type).Number(c.start).Number(c.errorControl).Text(c.imagePath).Text(c.group);
    reply.Texts(c.dependencies).Text(c.objectName.empty() ? "LocalSystem" : c.objectName);
    reply.Text(c.displayName);
    return ERROR_SUCCESS;
}

} // namespace scm
