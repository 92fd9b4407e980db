// What a service's configuration must hold before the database takes it.
#pragma once

#include "database.h"

namespace scm {

// The service types, start types and error controls this machine runs: own- and shared-process
// services (no drivers), started automatically, on demand or not at all.
bool IsValidType(DWORD type);
bool IsValidStart(DWORD start);
bool IsValidErrorControl(DWORD errorControl);

// ERROR_DUPLICATE_SERVICE_NAME when the display name is another service's name or display
// name, or the name is another service's display name.
DWORD CheckNames(const ServiceConfig& config);

// ERROR_CIRCULAR_DEPENDENCY when the service would depend on itself, through others or not.
DWORD CheckDependencies(const ServiceConfig& config);

} // namespace scm
