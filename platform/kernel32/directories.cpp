// CreateDirectoryA, RemoveDirectoryA, the current directory and the temporary directory.
#include "attributes.h"
#include "filepaths.h"

#include "../host/errors.h"
#include "../host/directories.h"
#include "../host/machine.h"
#include "../host/paths.h"

#include <cerrno>
#include <mutex>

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

// The current directory as the process last set it. Windows gives back the text it was set to,
// made full and in the caller's letter case, which the host's name of the directory does not
// keep. The text holds while the host is still in the directory it was set for; when the host
// directory changed another way (a host chdir, a machine changed under the process), the host
// directory's own name stands in for it.
struct SetDirectory {
    std::mutex lock;
    std::string windowsText, hostPath;
};

SetDirectory& LastSetDirectory() {
    static auto* last = new SetDirectory;
    return *last;
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':';
}

// The text that GetCurrentDirectoryA answers for a directory set by that name: full, without
// the trailing backslash except for a drive's root; empty for a host path.
std::string CurrentDirectoryText(LPCSTR setName) {
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(setName, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full || !HasDrive(full))
        return "";
    std::string text(full, n);
    if (text.size() > 3 && text.back() == '\\')
        text.pop_back();
    return text;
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
    std::string text;
    {
        SetDirectory& last = LastSetDirectory();
        std::lock_guard<std::mutex> guard(last.lock);
        if (!last.windowsText.empty() && last.hostPath == cwd)
            text = last.windowsText;
    }
    if (text.empty())
        text = host::ToWindowsPath(cwd);
    return k32::CopyPathOut(text, lpBuffer, nBufferLength);
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string path;
    struct stat st;
    if (DWORD error = ExistingDirectory(lpPathName, path, st))
        return Fail(error);
    // Taken before the change, as relative names are relative to the directory it leaves.
    const std::string text = CurrentDirectoryText(lpPathName);
    if (host::Chdir(path.c_str()) != 0)
        return Fail(host::Win32ErrorFromErrno(errno));
    char cwd[4096];
    SetDirectory& last = LastSetDirectory();
    std::lock_guard<std::mutex> guard(last.lock);
    last.windowsText = text;
    last.hostPath = host::Getcwd(cwd, sizeof cwd) ? cwd : "";
    return TRUE;
}

// The machine's temporary directory, whatever the host's environment says.
extern "C" DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    host::MakeDirectories(host::DriveDirectory('c') + "/windows/temp");
    return k32::CopyPathOut("C:\\WINDOWS\\TEMP\\", lpBuffer, nBufferLength);
}
