// CreateFileA: creation dispositions, access checks and share modes of a file open.
#include "attributes.h"
#include "fileobject.h"
#include "filepaths.h"
#include "sharing.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>

namespace k32 {
namespace {

constexpr DWORD kAttributeMask = 0xFFFF & ~FILE_ATTRIBUTE_DIRECTORY;

struct OpenRequest {
    std::string path;
    unsigned access;
    DWORD share;
    DWORD disposition;
    DWORD flags;
};

bool Creates(DWORD disposition) {
    return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

bool Truncates(DWORD disposition) {
    return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

// The refusal Windows gives for opening an existing file this way, or 0.
DWORD CheckExisting(const OpenRequest& r, const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (r.disposition == CREATE_NEW)
        return ERROR_FILE_EXISTS;
    DWORD attributes = AttributesOf(r.path, st);
    bool writes = (r.access & kAccessWrite) || Truncates(r.disposition);
    if (writes && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED; // checked here: root may write through the mode bits
    // Overwriting a hidden or system file must say it wants it to stay so.
    DWORD keep = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (r.disposition == CREATE_ALWAYS && (keep & ~r.flags))
        return ERROR_ACCESS_DENIED;
    return 0;
}

// Opens the host file read-write when it can, so that share locks can be taken;
// falls back to the one direction the caller asked for.
int OpenHost(const OpenRequest& r, bool create) {
    int extra = create ? (O_CREAT | O_EXCL) : 0;
    mode_t mode = (r.flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = host::Open(r.path.c_str(), O_RDWR | extra, mode);
    if (fd < 0 && errno == EACCES && !create && !(r.access & kAccessWrite))
        fd = host::Open(r.path.c_str(), O_RDONLY);
    return fd;
}

// Opens the file once; EEXIST or ENOENT from the host mean someone raced us and
// are returned in `raced` for another try.
int OpenOnce(const OpenRequest& r, bool& existed, bool& raced, DWORD& error) {
    raced = false;
    struct stat st;
    error = StatHostPath(r.path, st);
    existed = error == 0;
    if (existed)
        error = CheckExisting(r, st);
    else if (error == ERROR_FILE_NOT_FOUND && Creates(r.disposition))
        error = 0;
    if (error)
        return -1;
    int fd = OpenHost(r, !existed);
    if (fd >= 0)
        return fd;
    raced = (existed && errno == ENOENT) || (!existed && errno == EEXIST);
    error = host::Win32ErrorFromErrno(errno);
    return -1;
}

// Share check, truncation, attributes: what follows a successful host open.
DWORD FinishOpen(const OpenRequest& r, int fd, bool existed) {
    {
        ShareGuard guard;
        if (DWORD error = ClaimShareAccess(fd, r.access, r.share))
            return error;
    }
    if (existed && Truncates(r.disposition) && host::Ftruncate(fd, 0) != 0)
        return host::Win32ErrorFromErrno(errno);
    struct stat st;
    if (host::Fstat(fd, &st) != 0)
        return host::Win32ErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (!existed || r.disposition == CREATE_ALWAYS)
        return ApplyAttributes(r.path, st, r.flags & kAttributeMask);
    return 0;
}

bool AppendsOnly(DWORD desiredAccess) {
    return (desiredAccess & FILE_APPEND_DATA) &&
           !(desiredAccess & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL));
}

// FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened, for its times and the like.
std::shared_ptr<FileObject> OpenDirectory(const OpenRequest& r) {
    int fd = host::Open(r.path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        host::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    SetLastError(0);
    return std::make_shared<FileObject>(fd, 0);
}

bool IsExistingDirectory(const std::string& path) {
    struct stat st;
    return host::Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::shared_ptr<FileObject> Open(const OpenRequest& r, DWORD desiredAccess) {
    if ((r.flags & FILE_FLAG_BACKUP_SEMANTICS) && IsExistingDirectory(r.path) &&
        (r.disposition == OPEN_EXISTING || r.disposition == OPEN_ALWAYS))
        return OpenDirectory(r);
    bool existed = false, raced = false;
    DWORD error = 0;
    int fd = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = OpenOnce(r, existed, raced, error);
        if (fd >= 0 || !raced)
            break;
    }
    if (fd >= 0 && (error = FinishOpen(r, fd, existed)) != 0) {
        host::Close(fd);
        fd = -1;
    }
    if (fd < 0) {
        SetLastError(error);
        return nullptr;
    }
    if (AppendsOnly(desiredAccess))
        host::Fcntl(fd, F_SETFL, host::Fcntl(fd, F_GETFL) | O_APPEND);
    auto file = std::make_shared<FileObject>(fd, r.access);
    if (r.flags & FILE_FLAG_DELETE_ON_CLOSE)
        file->DeleteOnClose(r.path);
    bool reported = existed && (r.disposition == CREATE_ALWAYS || r.disposition == OPEN_ALWAYS);
    SetLastError(reported ? ERROR_ALREADY_EXISTS : 0);
    return file;
}

} // namespace

std::shared_ptr<FileObject> OpenFile(LPCSTR path, DWORD desiredAccess, DWORD shareMode,
                                     DWORD disposition, DWORD flagsAndAttributes) {
    OpenRequest r{"", AccessClassesOf(desiredAccess), shareMode, disposition, flagsAndAttributes};
    if (!HostPathArgument(path, r.path))
        return nullptr;
    if (r.flags & FILE_FLAG_DELETE_ON_CLOSE)
        r.access |= kAccessDelete;
    bool badDisposition = disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING;
    bool truncatesUnwritable = disposition == TRUNCATE_EXISTING && !(r.access & kAccessWrite);
    if (badDisposition || truncatesUnwritable || (shareMode & ~7u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Open(r, desiredAccess);
}

} // namespace k32

extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                     HANDLE) {
    auto file = k32::OpenFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                              dwFlagsAndAttributes);
    if (!file)
        return INVALID_HANDLE_VALUE;
    DWORD reported = GetLastError();
    bool inherit = lpSecurityAttributes && lpSecurityAttributes->bInheritHandle;
    HANDLE handle = k32::InsertHandle(std::move(file), inherit);
    if (!handle)
        return INVALID_HANDLE_VALUE;
    SetLastError(reported);
    return handle;
}
