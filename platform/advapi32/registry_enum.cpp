// Listing a key: RegEnumKeyExA and RegQueryInfoKeyA.
#include "registry_keys.h"
#include "registry_values.h"

#include <algorithm>
#include <iterator>

using namespace advapi;

namespace {

// Keys have no class here; a caller asking for one gets the empty text.
void NoClass(LPSTR buffer, LPDWORD length) {
    if (buffer && length && *length > 0)
        buffer[0] = '\0';
    if (length)
        *length = 0;
}

void NoTime(PFILETIME time) {
    if (time)
        *time = FILETIME{0, 0};
}

void Put(LPDWORD out, size_t value) {
    if (out)
        *out = static_cast<DWORD>(value);
}

} // namespace

extern "C" LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                     LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                     PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved)
        return ERROR_INVALID_PARAMETER;
    return ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](const RegistryKeyNode& node) {
        if (dwIndex >= node.Subkeys().size())
            return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        const RegistryKeyNode& sub = *std::next(node.Subkeys().begin(), dwIndex)->second;
        if (LONG status = CopyName(sub.Name(), lpName, lpcchName))
            return status;
        NoClass(lpClass, lpcchClass);
        NoTime(lpftLastWriteTime);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

extern "C" LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass,
                                        LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                        LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                        LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                        LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                        PFILETIME lpftLastWriteTime) {
    if (lpReserved)
        return ERROR_INVALID_PARAMETER;
    return ReadKey(hKey, KEY_QUERY_VALUE, [&](const RegistryKeyNode& node) {
        size_t longestSubkey = 0, longestName = 0, largestData = 0;
        for (const auto& entry : node.Subkeys())
            longestSubkey = std::max(longestSubkey, entry.second->Name().size());
        for (const auto& value : node.Values()) {
            longestName = std::max(longestName, value.name.size());
            largestData = std::max(largestData, value.data.size());
        }
        NoClass(lpClass, lpcchClass);
        Put(lpcSubKeys, node.Subkeys().size());
        Put(lpcbMaxSubKeyLen, longestSubkey);
        Put(lpcbMaxClassLen, 0);
        Put(lpcValues, node.Values().size());
        Put(lpcbMaxValueNameLen, longestName);
        Put(lpcbMaxValueLen, largestData);
        Put(lpcbSecurityDescriptor, 0);
        NoTime(lpftLastWriteTime);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}
