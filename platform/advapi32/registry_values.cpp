// Registry values: RegQueryValueExA, RegSetValueExA, RegDeleteValueA, RegEnumValueA.
#include "registry_values.h"

#include "registry_keys.h"

#include <cstring>

namespace advapi {

LONG CopyData(const std::string& data, LPBYTE buffer, LPDWORD size) {
    if (!size)
        return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(data.size());
    if (buffer && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (buffer && needed)
        std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD length) {
    if (name.size() + 1 > *length)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

} // namespace advapi

using namespace advapi;

extern "C" LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                        LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return ReadKey(hKey, KEY_QUERY_VALUE, [&](const RegistryKeyNode& node) {
        const RegistryValue* value = node.FindValue(lpValueName ? lpValueName : "");
        if (!value)
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        if (lpType)
            *lpType = value->type;
        return CopyData(value->data, lpData, lpcbData);
    });
}

extern "C" LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                      const BYTE* lpData, DWORD cbData) {
    return WriteKey(
        hKey, KEY_SET_VALUE,
        [&](Hive::Writer& writer, const RegistryKeyNode&, const RegistryKeyObject& key) {
            if (!lpData && cbData)
                return static_cast<LONG>(ERROR_NOACCESS);
            if (lpValueName && std::strlen(lpValueName) > kMaxValueNameLength)
                return static_cast<LONG>(ERROR_INVALID_PARAMETER);
            JournalRecord record;
            record.op = JournalOp::SetValue;
            record.path = key.Path();
            record.name = lpValueName ? lpValueName : "";
            record.type = dwType;
            if (lpData)
                record.data.assign(reinterpret_cast<const char*>(lpData), cbData);
            // NT counts in a string's terminator that the caller left out of the size but put
            // right after the text, as programs that pass lstrlenA's length rely on.
            bool isString = dwType == REG_SZ || dwType == REG_EXPAND_SZ || dwType == REG_MULTI_SZ;
            if (isString && cbData && lpData[cbData - 1] != 0 && lpData[cbData] == 0)
                record.data.push_back('\0');
            return writer.Append(record);
        });
}

extern "C" LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return WriteKey(
        hKey, KEY_SET_VALUE,
        [&](Hive::Writer& writer, const RegistryKeyNode& node, const RegistryKeyObject& key) {
            JournalRecord record;
            record.op = JournalOp::DeleteValue;
            record.path = key.Path();
            record.name = lpValueName ? lpValueName : "";
            if (!node.FindValue(record.name))
                return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
            return writer.Append(record);
        });
}

extern "C" LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                     LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                     LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return ReadKey(hKey, KEY_QUERY_VALUE, [&](const RegistryKeyNode& node) {
        if (dwIndex >= node.Values().size())
            return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        const RegistryValue& value = node.Values()[dwIndex];
        if (LONG status = CopyName(value.name, lpValueName, lpcchValueName))
            return status;
        if (lpType)
            *lpType = value.type;
        return CopyData(value.data, lpData, lpcbData);
    });
}
