// GetFileAttributesA and SetFileAttributesA.
#include "attributes.h"

#include "filepaths.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>

namespace k32 {
namespace {
constexpr DWORD kFileAttributeOffline = 0x1000;
constexpr DWORD kFileAttributeNotContentIndexed = 0x2000;
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_TEMPORARY | kFileAttributeOffline |
                            kFileAttributeNotContentIndexed;
constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The bits that live beside the file rather than in its mode.
DWORD KeptBeside(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? kSettable : (kSettable & ~FILE_ATTRIBUTE_READONLY);
}
} // namespace

DWORD AttributesOf(const std::string& hostPath, const struct stat& st) {
    DWORD attributes = StoredAttributes(hostPath, st) & KeptBeside(st);
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD ApplyAttributes(const std::string& hostPath, const struct stat& st, DWORD attributes) {
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        mode_t wanted =
            (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~kAllWriteBits) : (mode | S_IWUSR);
        if (wanted != mode && host::Chmod(hostPath.c_str(), wanted) != 0)
            return host::Win32ErrorFromErrno(errno);
    }
    DWORD beside = attributes & KeptBeside(st);
    if (beside == (StoredAttributes(hostPath, st) & KeptBeside(st)))
        return 0;
    return StoreAttributes(hostPath, st, beside);
}

} // namespace k32

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    std::string path;
    if (!k32::HostPathArgument(lpFileName, path))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (DWORD error = k32::StatHostPath(path, st)) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    return k32::AttributesOf(path, st);
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    std::string path;
    if (!k32::HostPathArgument(lpFileName, path))
        return FALSE;
    struct stat st;
    DWORD error = k32::StatHostPath(path, st);
    if (!error)
        error = k32::ApplyAttributes(path, st, dwFileAttributes);
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
