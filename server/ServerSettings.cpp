// Reading the server settings: every value is mandatory and its absence a CError.
#include "ServerSettings.h"

#include "CError.h"

const char* const serverSettingsKey = "SOFTWARE\\Ulmanor Software\\Vornat\\Server";

ServerSettings settings;

namespace {
// CError does not own its text; the failed value's text lives here until reported.
char failedQueryText[MAX_PATH];
} // namespace

void ReadServerSetting(const char* name, char* buffer, DWORD capacity) {
    HKEY key;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, serverSettingsKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        throw new CError("RegOpenKeyEx", status);
    DWORD size = capacity;
    status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS) {
        // A value stored without its NUL (or of another type) must not run past the field.
        buffer[size < capacity ? size : capacity - 1] = 0;
        return;
    }
    {
        wsprintfA(failedQueryText, "RegQueryValueEx: %.200s", name);
        throw new CError(failedQueryText, status);
    }
}

void ReadJavaServerSettings() {
    ReadServerSetting("JVMDLL", settings.JVMDLL, sizeof settings.JVMDLL);
    ReadServerSetting("ClassPath", settings.ClassPath, sizeof settings.ClassPath);
    ReadServerSetting("ClassName", settings.ClassName, sizeof settings.ClassName);
    ReadServerSetting("Home", settings.Home, sizeof settings.Home);
    ReadServerSetting("RMIServer", settings.RMIServer, sizeof settings.RMIServer);
}

HANDLE RedirectOutputToLogFile() {
    ReadServerSetting("LogFile", settings.LogFile, sizeof settings.LogFile);
    HANDLE log = CreateFileA(settings.LogFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, log);
    SetStdHandle(STD_ERROR_HANDLE, log);
    return log;
}

void ReadInstallationNumber(const char* name, DWORD* value) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD size = sizeof *value;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
}
