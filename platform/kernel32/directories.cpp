// CreateDirectoryA, RemoveDirectoryA, the current directory and the temporary directory.
#include "attributes.h"
#include "filepaths.h"

#include "../host/errors.h"
#include "../host/directories.h"
#include "../host/machine.h"
#include "../host/paths.h"

#include <cerrno>

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The directory at a path argument, or the error Windows gives for it.
DWORD ExistingDirectory(LPCSTR path, std::string& hostPath, struct stat& st) {
    if (!k32::HostPathArgument(path, hostPath))
        return GetLastError();
    if (DWORD error = k32::StatHostPath(hostPath, st))
        return error;
    return S_ISDIR(st.st_mode) ? 0 : static_cast<DWORD>(ERROR_DIRECTORY);
}

} // namespace

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (!k32::HostPathArgument(lpPathName, path))
        return FALSE;
    if (host::Mkdir(path.c_str(), 0777) == 0)
        return TRUE;
    switch (errno) {
    case EEXIST:
        return Fail(ERROR_ALREADY_EXISTS); // a file of that name counts too
    case ENOENT:
    case ENOTDIR:
        return Fail(ERROR_PATH_NOT_FOUND);
    default:
        return Fail(host::Win32ErrorFromErrno(errno));
    }
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    std::string path;
    struct stat st;
    if (DWORD error = ExistingDirectory(lpPathName, path, st))
        return Fail(error);
    if (k32::AttributesOf(path, st) & FILE_ATTRIBUTE_READONLY)
        return Fail(ERROR_ACCESS_DENIED);
    if (host::Rmdir(path.c_str()) != 0)
        return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : host::Win32ErrorFromErrno(errno));
    k32::ForgetStoredAttributes(st);
    return TRUE;
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    char cwd[4096];
    if (!host::Getcwd(cwd, sizeof cwd)) {
        host::SetLastErrorFromErrno(errno);
        return 0;
    }
    return k32::CopyPathOut(host::ToWindowsPath(cwd), lpBuffer, nBufferLength);
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string path;
    struct stat st;
    if (DWORD error = ExistingDirectory(lpPathName, path, st))
        return Fail(error);
    if (host::Chdir(path.c_str()) != 0)
        return Fail(host::Win32ErrorFromErrno(errno));
    return TRUE;
}

// The machine's temporary directory, whatever the host's environment says.
extern "C" DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    host::MakeDirectories(host::DriveDirectory('c') + "/windows/temp");
    return k32::CopyPathOut("C:\\WINDOWS\\TEMP\\", lpBuffer, nBufferLength);
}
