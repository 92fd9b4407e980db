// Reading the machine's services and registry values back.
#include "machine_state.h"

#include <cstdio>
#include <vector>

namespace {

// Stands in for a value, so that a failed comparison prints it and an absent value differs from an
// empty one.
const char missing[] = "(missing)";

std::string FirstDependency(const char* service) {
    const std::string path = std::string("SYSTEM\\CurrentControlSet\\Services\\") + service;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return missing;
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer the call only answers the size in bytes.
    LONG status = RegQueryValueExA(key, "DependOnService", nullptr, &type, nullptr, &size);
    // The two spare zero bytes end the list even when the stored data lacks its terminators or is
    // empty: "ipc-daemon" with two NULs takes 12 bytes and gets 14.
    std::vector<char> list(size + 2, '\0');
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key, "DependOnService", nullptr, &type,
                                  reinterpret_cast<BYTE*>(list.data()), &size);
    RegCloseKey(key);
    // A service without dependencies may have no such value, which is no error.
    if (status == ERROR_FILE_NOT_FOUND)
        return "";
    // The list separates names by NULs, so building a string from its start stops after the first.
    return status == ERROR_SUCCESS && type == REG_MULTI_SZ ? std::string(list.data())
                                                           : "(unreadable)";
}

} // namespace

ServiceConfiguration QueryServiceConfiguration(const char* name) {
    ServiceConfiguration result = {false, "", "", "", 0, 0};
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_QUERY_CONFIG) : nullptr;
    if (service) {
        // The structure's text pointers lead into this same buffer, so the texts are copied out
        // before it goes.
        std::vector<char> buffer(8192);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        DWORD needed = 0;
        // When the query fails, exists stays false, just as for a service that cannot be opened.
        if (QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
            result.exists = true;
            result.binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : "";
            result.displayName = config->lpDisplayName ? config->lpDisplayName : "";
            result.firstDependency = FirstDependency(name);
            result.type = config->dwServiceType;
            result.startType = config->dwStartType;
        }
        CloseServiceHandle(service);
    }
    if (manager)
        CloseServiceHandle(manager);
    return result;
}

bool RemoveService(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceA(manager, name, DELETE);
    // A service that was never there counts as gone; any other failure to open it, such as denied
    // access, does not. The error is read before another call can replace it.
    bool gone = !service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    if (service) {
        gone = DeleteService(service) != FALSE;
        // Windows removes a deleted service only after every handle to it is closed.
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return gone;
}

std::string LocalMachineValue(const char* key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return missing;
    char data[1024] = {};
    DWORD type = 0;
    // One byte less than the zeroed buffer, so the text always ends in a NUL. A value over 1023
    // bytes fails the query and reads as missing.
    DWORD size = sizeof data - 1;
    LONG status =
        RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return missing;
    // A DWORD of 3306 becomes "3306", which lets callers compare numbers and strings alike.
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%lu",
                      static_cast<unsigned long>(*reinterpret_cast<DWORD*>(data)));
        return digits;
    }
    return type == REG_SZ ? std::string(data) : std::string("(other type)");
}
