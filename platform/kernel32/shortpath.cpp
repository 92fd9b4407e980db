// GetShortPathNameA: this machine keeps no 8.3 names, so an existing path is its own short form.
#include "filepaths.h"

#include <string>

extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath,
                                          DWORD cchBuffer) {
    if (!lpszLongPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path;
    if (!k32::HostPathArgument(lpszLongPath, path))
        return 0;
    struct stat st;
    if (DWORD error = k32::StatHostPath(path, st)) {
        SetLastError(error);
        return 0;
    }
    // The text is copied as given; CopyPathOut allows the two buffers to be the same.
    return k32::CopyPathOut(lpszLongPath, lpszShortPath, cchBuffer);
}
