// bin\vornat.conf below the installation directory: the first line naming the setting wins.
#include "ConfigReader.h"

#include "Exception.h"

#include <windows.h>

namespace {

bool ConfigFilePath(char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ulmanor Software\\Vornat", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD size = MAX_PATH;
    LONG status =
        RegQueryValueExA(key, "Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    path[size < MAX_PATH ? size : MAX_PATH - 1] = 0;
    int n = lstrlenA(path);
    const char* rest = (n > 0 && path[n - 1] == '\\') ? "bin\\vornat.conf" : "\\bin\\vornat.conf";
    if (n + lstrlenA(rest) >= MAX_PATH)
        return false;
    lstrcatA(path, rest);
    return true;
}

} // namespace

bool ReadConfigValue(const char* name, CText* value) {
    char path[MAX_PATH];
    if (!ConfigFilePath(path))
        return false;
    CText file;
    try {
        file.LoadFromFile(path);
    } catch (Exception* e) {
        delete e;
        return false;
    }
    LONG position = 0;
    CText line;
    while (file.IsValidIndex(position)) {
        file.ReadLine(&position, &line);
        if (line.Find(name, 0, false) == -1)
            continue;
        LONG equals = line.Find("=", 0, true);
        if (equals == -1)
            continue;
        line.Erase(0, static_cast<DWORD>(equals) + 1);
        line.TrimRight();
        value->Assign(line);
        return true;
    }
    return false;
}
