// Looks for a pending move of the conflicting XML libraries in the rename list or wininit.ini.
#include "PendingInstallation.h"

#include "CText.h"
#include "Exception.h"
#include "InstallationKey.h"

#include <windows.h>

const char* const pendingInstallationMessage =
    "The installation is not complete. Please restart your system to complete the installation.";

namespace {

const char* const sessionManagerKey = "System\\CurrentControlSet\\Control\\Session Manager";
const DWORD renameListSize = 0x4000;

bool EndWithBackslash(char* path) {
    int n = lstrlenA(path);
    return (n > 0 && path[n - 1] == '\\') || AppendToPath(path, "\\");
}

bool BuildSearchPath(char* path, const char* directory, const char* name) {
    lstrcpyA(path, directory);
    return AppendToPath(path, name);
}

bool TextHoldsEither(const CText& text, const char* jaxp, const char* parser) {
    return text.Find(jaxp, 0, false) != -1 || text.Find(parser, 0, false) != -1;
}

// The NT family: the session manager's list of renames waiting for the restart.
bool RenameListNamesConflicts(const PendingInstallationVariant& variant) {
    char directory[MAX_PATH];
    InstallationDirectory found = ReadInstallationDirectory(directory);
    if (found == InstallationDirectory::NoKey)
        return false;
    HKEY session;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_QUERY_VALUE, &session) !=
        ERROR_SUCCESS)
        return false;

    static char renames[renameListSize]; // too big for the stack of a small program
    DWORD size = renameListSize;
    LONG status = RegQueryValueExA(session, "PendingFileRenameOperations", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(renames), &size);
    RegCloseKey(session);
    if (found != InstallationDirectory::Read || status != ERROR_SUCCESS)
        return false;

    char jaxp[MAX_PATH], parser[MAX_PATH];
    if (!BuildSearchPath(jaxp, directory, "conflicts\\jaxp.jar") ||
        !BuildSearchPath(parser, directory, "conflicts\\parser.jar"))
        return false;
    if (variant.shortSearchPaths) {
        // Where a file does not exist yet the conversion fails and the long form stays.
        GetShortPathNameA(jaxp, jaxp, MAX_PATH);
        GetShortPathNameA(parser, parser, MAX_PATH);
    }

    DWORD position = 0;
    while (position < size) {
        if (renames[position] == 0) {
            ++position;
            continue;
        }
        DWORD end = position;
        while (end < size && renames[end] != 0)
            ++end;
        CText text;
        text.Append(renames + position, end - position);
        if (TextHoldsEither(text, jaxp, parser))
            return true;
        position = end;
    }
    return false;
}

// Windows 95/98/Me: the [rename] entries of wininit.ini, searched as plain text.
bool WininitNamesConflicts(const PendingInstallationVariant& variant) {
    char directory[MAX_PATH];
    if (ReadInstallationDirectory(directory) != InstallationDirectory::Read)
        return false;

    char wininit[MAX_PATH];
    UINT n = GetWindowsDirectoryA(wininit, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !EndWithBackslash(wininit) ||
        !AppendToPath(wininit, "wininit.ini"))
        return false;

    CText text;
    try {
        text.LoadFromFile(wininit);
    } catch (Exception* e) {
        delete e;
        return false;
    }
    char jaxp[MAX_PATH], parser[MAX_PATH];
    if (!BuildSearchPath(jaxp, directory, variant.wininitJaxp) ||
        !BuildSearchPath(parser, directory, variant.wininitParser))
        return false;
    return TextHoldsEither(text, jaxp, parser);
}

bool IsNtFamily() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void TellUserToRestart(const PendingInstallationVariant& variant) {
    char page[MAX_PATH] = "\\";
    ReadInstallationDirectory(page);
    AppendToPath(page, "misc\\reboot.html");
    variant.openRestartPage(page);
}

} // namespace

bool RunPendingInstallationCheck(const PendingInstallationVariant& variant) {
    bool found = (!variant.checkPlatform || IsNtFamily()) ? RenameListNamesConflicts(variant)
                                                          : WininitNamesConflicts(variant);
    if (found)
        TellUserToRestart(variant);
    return found;
}
