// Reads the installation directory from the installation key.
#include "InstallationKey.h"

const char* const installationKey = "SOFTWARE\\Ulmanor Software\\Vornat";

InstallationDirectory ReadInstallationDirectory(char* directory) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return InstallationDirectory::NoKey;
    // Read into a buffer of our own: a failed read may have written part of the value.
    char value[MAX_PATH];
    DWORD size = MAX_PATH;
    LONG status =
        RegQueryValueExA(key, "Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return InstallationDirectory::NoValue;
    value[size < MAX_PATH ? size : MAX_PATH - 1] = 0; // a value stored without its NUL
    int n = lstrlenA(value);
    if ((n == 0 || value[n - 1] != '\\') && !AppendToPath(value, "\\"))
        return InstallationDirectory::NoValue;
    lstrcpyA(directory, value);
    return InstallationDirectory::Read;
}

bool AppendToPath(char* path, const char* text) {
    if (lstrlenA(path) + lstrlenA(text) >= MAX_PATH)
        return false;
    lstrcatA(path, text);
    return true;
}
