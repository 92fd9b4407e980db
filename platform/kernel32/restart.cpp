// Carrying out the moves left for the restart: the rename list, then wininit.ini.
#include "restart.h"

#include "delayedmoves.h"
#include "profile.h"

#include "../host/files.h"
#include "../host/machinelock.h"

#include <windows.h>

namespace k32 {
namespace {

std::string WithoutPrefix(std::string path, bool* replace) {
    *replace = !path.empty() && path[0] == '!';
    if (*replace)
        path.erase(0, 1);
    if (path.compare(0, 4, "\\??\\") == 0)
        path.erase(0, 4);
    return path;
}

void Carry(RestartReport& report, const std::string& from, const std::string& to, bool replace) {
    // MoveFileA, not MoveFileExA: the 95 family's boot has only the former.
    if (!to.empty() && replace && GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteFileA(to.c_str());
    BOOL ok = to.empty() ? DeleteFileA(from.c_str()) : MoveFileA(from.c_str(), to.c_str());
    std::string what = to.empty() ? "deleted " + from : "moved " + from + " -> " + to;
    if (ok)
        report.done.push_back(what);
    else
        report.failed.push_back(what + " (error " + std::to_string(GetLastError()) + ")");
}

void CarryOutRenameList(RestartReport& report) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
        return;
    // A move recorded while the list is carried out waits for the next restart.
    host::MachineLock renameListLock(renameListLockName);
    // The texts come in pairs; an empty second text is a deletion, an empty first one ends
    // the list.
    std::vector<std::string> texts = ReadRenameList(key);
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        if (texts[i].empty())
            break;
        bool ignored, replace;
        std::string from = WithoutPrefix(texts[i], &ignored);
        std::string to = WithoutPrefix(texts[i + 1], &replace);
        Carry(report, from, to, replace);
    }
    RegDeleteValueA(key, renameListValue);
    RegCloseKey(key);
}

void CarryOutWininit(RestartReport& report) {
    std::string path = ProfileHostPath("wininit.ini");
    ProfileFile file;
    if (!file.Load(path))
        return;
    for (const auto& [target, source] : file.Entries("rename")) {
        bool deletion = target == "NUL" || target == "nul";
        Carry(report, source, deletion ? std::string() : target, true);
    }
    host::Rename(path.c_str(), (path.substr(0, path.size() - 4) + ".bak").c_str());
}

} // namespace

RestartReport CarryOutRestartMoves() {
    RestartReport report;
    CarryOutRenameList(report);
    CarryOutWininit(report);
    return report;
}

} // namespace k32
