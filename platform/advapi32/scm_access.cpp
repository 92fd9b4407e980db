// The rights of the service control manager's callers and the generic access mapping.
#include "scm_access.h"

#include <cstring>

namespace advapi {
namespace {

struct GenericMapping {
    DWORD read, write, execute, all;
};

const GenericMapping kManagerMapping = {
    STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    STANDARD_RIGHTS_EXECUTE | SC_MANAGER_CONNECT | SC_MANAGER_LOCK,
    SC_MANAGER_ALL_ACCESS,
};

const GenericMapping kServiceMapping = {
    STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
        SERVICE_ENUMERATE_DEPENDENTS,
    STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG,
    STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
        SERVICE_USER_DEFINED_CONTROL,
    SERVICE_ALL_ACCESS,
};

const DWORD kManagerUserRights =
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
const DWORD kServiceUserRights = READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                 SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE;

} // namespace

DWORD MapGenericAccess(ScObject object, DWORD access) {
    const GenericMapping& m = object == ScObject::Manager ? kManagerMapping : kServiceMapping;
    DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (access & GENERIC_READ)
        mapped |= m.read;
    if (access & GENERIC_WRITE)
        mapped |= m.write;
    if (access & GENERIC_EXECUTE)
        mapped |= m.execute;
    if (access & GENERIC_ALL)
        mapped |= m.all;
    return mapped;
}

DWORD RightsOfCaller(ScObject object, bool administrator) {
    if (object == ScObject::Manager)
        return administrator ? SC_MANAGER_ALL_ACCESS : kManagerUserRights;
    return administrator ? SERVICE_ALL_ACCESS : kServiceUserRights;
}

bool GrantAccess(ScObject object, DWORD desired, bool administrator, DWORD& granted) {
    DWORD allowed = RightsOfCaller(object, administrator);
    DWORD wanted = MapGenericAccess(object, desired);
    if (wanted & MAXIMUM_ALLOWED)
        wanted = (wanted & ~MAXIMUM_ALLOWED) | allowed;
    if (object == ScObject::Manager)
        wanted |= SC_MANAGER_CONNECT;
    if ((wanted & ~allowed) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    granted = wanted;
    return true;
}

bool HoldsRight(ScObject object, DWORD claimed, DWORD right, bool administrator) {
    return (claimed & right) == right && (claimed & ~RightsOfCaller(object, administrator)) == 0;
}

bool IsValidServiceName(const char* name) {
    size_t length = name ? std::strlen(name) : 0;
    return length > 0 && length <= 256 && !std::strpbrk(name, "/\\");
}

bool IsValidServiceName(const std::string& name) {
    return name.find('\0') == std::string::npos && IsValidServiceName(name.c_str());
}

DWORD RightForControl(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
        return SERVICE_INTERROGATE;
    default:
        return control >= 128 && control <= 255 ? SERVICE_USER_DEFINED_CONTROL : 0;
    }
}

} // namespace advapi
