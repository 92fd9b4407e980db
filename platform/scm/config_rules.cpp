// The checks of a new or changed service configuration: kinds, names and dependency circles.
#include "config_rules.h"

#include "advapi32/registry_tree.h"

#include <set>
#include <strings.h>

namespace scm {
namespace {

bool Same(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// True when the service reaches the sought one through its dependencies.
bool Reaches(const std::string& service, const std::string& sought, std::set<std::string>& seen) {
    if (Same(service, sought))
        return true;
    if (!seen.insert(advapi::FoldName(service)).second)
        return false;
    ServiceConfig config;
    if (ReadService(service, config) != ERROR_SUCCESS)
        return false;
    for (const auto& dependency : config.dependencies) {
        if (dependency[0] != SC_GROUP_IDENTIFIERA && Reaches(dependency, sought, seen))
            return true;
    }
    return false;
}

} // namespace

bool IsValidType(DWORD type) {
    DWORD kind = type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
    return kind == SERVICE_WIN32_OWN_PROCESS || kind == SERVICE_WIN32_SHARE_PROCESS;
}

bool IsValidStart(DWORD start) {
    return start == SERVICE_AUTO_START || start == SERVICE_DEMAND_START ||
           start == SERVICE_DISABLED;
}

bool IsValidErrorControl(DWORD errorControl) {
    return errorControl <= SERVICE_ERROR_CRITICAL;
}

DWORD CheckNames(const ServiceConfig& config) {
    for (const auto& name : ServiceNames()) {
        ServiceConfig other;
        if (Same(name, config.name) || ReadService(name, other) != ERROR_SUCCESS)
            continue;
        if (Same(other.displayName, config.displayName) || Same(name, config.displayName) ||
            Same(other.displayName, config.name))
            return ERROR_DUPLICATE_SERVICE_NAME;
    }
    return ERROR_SUCCESS;
}

DWORD CheckDependencies(const ServiceConfig& config) {
    std::set<std::string> seen;
    for (const auto& dependency : config.dependencies) {
        if (dependency[0] != SC_GROUP_IDENTIFIERA && Reaches(dependency, config.name, seen))
            return ERROR_CIRCULAR_DEPENDENCY;
    }
    return ERROR_SUCCESS;
}

} // namespace scm
