// Paths below the folders that installer variables name.
#include "InstallerPaths.h"

#include "HostVariables.h"
#include "InstallationKey.h"

#include <cstring>

void BuildFolderPath(char* path, const char* folderVariable, const char* below) {
    lstrcpynA(path, GetTextVariable(folderVariable), MAX_PATH);
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '\\')
        AppendToPath(path, "\\");
    AppendToPath(path, below);
}
