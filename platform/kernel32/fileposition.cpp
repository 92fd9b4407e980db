// GetFileSize, SetFilePointer, SetEndOfFile and FlushFileBuffers.
#include "fileobject.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto object = k32::LookupHandle(hFile);
    struct stat st;
    if (!object || object->HostDescriptor() < 0 ||
        host::Fstat(object->HostDescriptor(), &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(0); // tells a size whose low part is INVALID_FILE_SIZE from a failure
    return static_cast<DWORD>(size);
}

namespace {
// Without a high part the distance is a signed 32-bit value; with one, a signed 64-bit value.
long long DistanceOf(LONG low, const LONG* high) {
    if (!high)
        return low;
    unsigned long long bits = (static_cast<unsigned long long>(static_cast<DWORD>(*high)) << 32) |
                              static_cast<DWORD>(low);
    return static_cast<long long>(bits);
}

// The position a move is counted from, or -1.
long long MoveBase(int fd, DWORD method) {
    struct stat st;
    switch (method) {
    case FILE_BEGIN:
        return 0;
    case FILE_CURRENT:
        return host::Lseek(fd, 0, SEEK_CUR);
    case FILE_END:
        return host::Fstat(fd, &st) == 0 ? st.st_size : -1;
    default:
        return -1;
    }
}
} // namespace

extern "C" DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                       PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto object = k32::LookupHandle(hFile);
    if (!object || object->HostDescriptor() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    const int fd = object->HostDescriptor();
    const long long base = MoveBase(fd, dwMoveMethod);
    if (base < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const long long target = base + DistanceOf(lDistanceToMove, lpDistanceToMoveHigh);
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (host::Lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        host::SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<unsigned long long>(target) >> 32);
    SetLastError(0); // tells a position whose low part is all ones from a failure
    return static_cast<DWORD>(target);
}

extern "C" BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    int fd = k32::DescriptorFor(hFile, true);
    if (fd < 0)
        return FALSE;
    off_t at = host::Lseek(fd, 0, SEEK_CUR);
    if (at < 0 || host::Ftruncate(fd, at) != 0) {
        host::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    int fd = k32::DescriptorFor(hFile, true);
    if (fd < 0)
        return FALSE;
    if (host::Fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        host::SetLastErrorFromErrno(errno); // EINVAL: a pipe or console, nothing to flush
        return FALSE;
    }
    return TRUE;
}
