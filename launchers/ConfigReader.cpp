// bin\vornat.conf below the installation directory: the first line naming the setting wins.
#include "ConfigReader.h"

#include "Exception.h"
#include "InstallationKey.h"

#include <windows.h>

namespace {

bool ConfigFilePath(char* path) {
    return ReadInstallationDirectory(path) == InstallationDirectory::Read &&
           AppendToPath(path, "bin\\vornat.conf");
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
