// Reading a service's own Parameters key, which the installation writes for it.
#include "ServiceParameters.h"

#include <algorithm>
#include <vector>

namespace dbservice {

ServiceParameters::ServiceParameters(const std::string& serviceName) {
    std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + serviceName + "\\Parameters";
    openResult_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key_);
    // The readers and the destructor test key_ for null, so a failed open must leave it null.
    if (openResult_ != ERROR_SUCCESS)
        key_ = nullptr;
}

ServiceParameters::~ServiceParameters() {
    if (key_)
        RegCloseKey(key_);
}

// The registry may keep a text without its terminating NUL; the size decides.
bool ServiceParameters::Text(const char* name, std::string& value) const {
    DWORD type = 0, size = 0;
    // Without a buffer the call yields only type and size, which settles whether the value is a
    // text before any memory is taken.
    if (!key_ || RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // The extra byte keeps the buffer from being empty when the value has size 0.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    auto end = data.begin() + static_cast<std::ptrdiff_t>(size);
    // The size is the one the second call returned. Three bytes "db" plus NUL give "db"; two bytes
    // without a NUL make find return end, and the text is again "db".
    value.assign(data.begin(), std::find(data.begin(), end, '\0'));
    return true;
}

bool ServiceParameters::Number(const char* name, DWORD& value) const {
    // size tells the call that four bytes fit, so a longer value makes it fail instead of writing
    // past data.
    DWORD type = 0, data = 0, size = sizeof data;
    if (!key_ ||
        RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    value = data;
    return true;
}

std::string ServiceParameters::TextOr(const char* name, const std::string& fallback) const {
    std::string value;
    // A stored empty text is returned as it is; the fallback serves only when Text fails.
    return Text(name, value) ? value : fallback;
}

DWORD ServiceParameters::NumberOr(const char* name, DWORD fallback) const {
    DWORD value = 0;
    // Likewise a stored 0 is a real value and does not bring in the fallback.
    return Number(name, value) ? value : fallback;
}

} // namespace dbservice
