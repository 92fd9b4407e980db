// The services database: one registry key per service, as Windows keeps it.
//
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name> holds ImagePath,
// Type, Start, ErrorControl, DependOnService, ObjectName and DisplayName (and
// Group when one is given, DeleteFlag once the service is marked for
// deletion). Other values and subkeys, such as Parameters, belong to the
// services themselves. A key counts as a service when it has a Type, so a
// Parameters key written before its service was created is no service yet.
// A change made with the registry tools counts at the next request: the
// database is read straight from the machine's hive, which every user may
// read, and what was read is kept only while the hive file has not changed
// (database_read.cpp, hive_watch.h); changes go through the registry functions
// (database.cpp).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace scm {

// Below HKEY_LOCAL_MACHINE.
extern const char* const kServicesKey;

struct ServiceConfig {
    std::string name; // the key's own spelling
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD start = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::string imagePath, group, objectName, displayName;
    std::vector<std::string> dependencies; // services, or groups as "+name"
    bool markedForDelete = false;
};

// ERROR_SERVICE_DOES_NOT_EXIST when the registry holds no such service.
DWORD ReadService(const std::string& name, ServiceConfig& config);

// Writes every value of the configuration, creating the key when it is missing.
DWORD WriteService(const ServiceConfig& config);

DWORD MarkForDelete(const std::string& name);

// Removes the service's key with everything below it.
DWORD RemoveService(const std::string& name);

// The names of all services.
std::vector<std::string> ServiceNames();

} // namespace scm
