// DeleteFileA, MoveFileA and MoveFileExA (the delayed form is handed to delayedmoves.h).
#include "attributes.h"
#include "delayedmoves.h"
#include "filecopy.h"
#include "filepaths.h"
#include "sharing.h"

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/machine.h"

#include <cerrno>
#include <cstring>

namespace {

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The last component of a path argument as the caller spelled it.
std::string LastComponent(LPCSTR path) {
    const char* end = path + std::strlen(path);
    const char* start = end;
    while (start > path && start[-1] != '\\' && start[-1] != '/')
        --start;
    return std::string(start, end);
}

// A move onto the same file: nothing, or a change of the name's letter case.
bool RenameInPlace(const std::string& from, LPCSTR newName) {
    std::string spelled = LastComponent(newName);
    std::string current = from.substr(from.find_last_of('/') + 1);
    if (spelled.empty() || spelled == current)
        return true;
    std::string to = k32::HostParent(from) + "/" + spelled;
    return host::Rename(from.c_str(), to.c_str()) == 0 || Fail(host::Win32ErrorFromErrno(errno));
}

// Why the existing destination of a move cannot be replaced, or 0.
DWORD CheckReplaceable(const std::string& to, const struct stat& st, DWORD flags) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return ERROR_ALREADY_EXISTS;
    if (S_ISDIR(st.st_mode) || (k32::AttributesOf(to, st) & FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    return 0;
}

// Renames under the share guard; files held open without FILE_SHARE_DELETE stay where they are.
bool RenameShared(const std::string& from, const std::string& to, bool replaces, DWORD flags) {
    {
        k32::ShareGuard guard;
        DWORD error = k32::CheckDeleteAllowed(from);
        if (!error && replaces)
            error = k32::CheckDeleteAllowed(to);
        if (error)
            return Fail(error);
        if (host::Rename(from.c_str(), to.c_str()) == 0)
            return true;
    }
    if (errno != EXDEV)
        return Fail(host::Win32ErrorFromErrno(errno));
    struct stat st;
    if (!(flags & MOVEFILE_COPY_ALLOWED) || host::Stat(from.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return Fail(ERROR_NOT_SAME_DEVICE);
    if (DWORD error = k32::CopyOneFile(from.c_str(), to.c_str(), !replaces))
        return Fail(error);
    return DeleteFileA(from.c_str()) != FALSE;
}

bool Move(LPCSTR existing, LPCSTR newName, DWORD flags) {
    std::string from, to;
    if (!newName)
        return Fail(ERROR_INVALID_PARAMETER); // only a delayed move may delete
    if (!k32::HostPathArgument(existing, from) || !k32::HostPathArgument(newName, to))
        return false;
    struct stat source, target;
    if (DWORD error = k32::StatHostPath(from, source))
        return Fail(error);
    DWORD error = k32::StatHostPath(to, target);
    const bool replaces = error == 0;
    if (replaces && from == to && SameFile(source, target))
        return RenameInPlace(from, newName);
    if (replaces && (error = CheckReplaceable(to, target, flags)) != 0)
        return Fail(error);
    if (error == ERROR_PATH_NOT_FOUND)
        return Fail(error);
    return RenameShared(from, to, replaces, flags);
}

} // namespace

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    std::string path;
    if (!k32::HostPathArgument(lpFileName, path))
        return FALSE;
    struct stat st;
    if (DWORD error = k32::StatHostPath(path, st))
        return Fail(error);
    if (S_ISDIR(st.st_mode) || (k32::AttributesOf(path, st) & FILE_ATTRIBUTE_READONLY))
        return Fail(ERROR_ACCESS_DENIED); // checked here: root may unlink whatever the mode
    {
        k32::ShareGuard guard;
        if (DWORD error = k32::CheckDeleteAllowed(path))
            return Fail(error);
        if (host::Unlink(path.c_str()) != 0)
            return Fail(host::Win32ErrorFromErrno(errno));
    }
    if (st.st_nlink <= 1)
        k32::ForgetStoredAttributes(st);
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (host::Machine().platformId != VER_PLATFORM_WIN32_NT)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED); // the 95 family has no MoveFileExA
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return k32::RecordDelayedMove(lpExistingFileName, lpNewFileName, dwFlags);
    return Move(lpExistingFileName, lpNewFileName, dwFlags);
}

extern "C" BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return Move(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}
