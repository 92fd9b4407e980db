// What the host reads back from the machine after the library ran: a service's configuration and
// a registry value.
#pragma once

#include <windows.h>

#include <string>

struct ServiceConfiguration {
    bool exists;
    std::string binaryPath;
    std::string displayName;
    // The first name that the service depends on, or "". Read from the service's key
    // ("DependOnService"), as Wine's QueryServiceConfigA leaves the list out; and only its first
    // name, as Wine's CreateServiceA stores stray bytes after that name's NUL.
    std::string firstDependency;
    DWORD type;
    DWORD startType;
};

ServiceConfiguration QueryServiceConfiguration(const char* name);

// Deletes the service when it exists; true when it is gone.
bool RemoveService(const char* name);

// A value below HKEY_LOCAL_MACHINE as text: a REG_SZ's text, a REG_DWORD's decimal digits, or
// "(missing)".
std::string LocalMachineValue(const char* key, const char* name);
