// The share modes of CreateFileA, kept across every process of the machine.
//
// Windows refuses an open (ERROR_SHARING_VIOLATION) when an existing open of
// the file does not share the access the new one asks for, or when the new
// share mode does not allow the access an existing open holds; DeleteFileA and
// MoveFileA act like an open for DELETE access that shares everything.
//
// The state lives in the host's open file description (OFD) locks, taken on
// bytes far beyond any real data of the file (kShareLockBase and up): one byte
// per "holds READ / WRITE / DELETE access" and one per "denies READ / WRITE /
// DELETE sharing". An open takes a shared lock on each byte that applies to it;
// whether someone else has a byte is asked with F_OFD_GETLK and a write-lock
// probe. OFD locks belong to the open file description, not to the process:
// they are inherited with the descriptor, they vanish when its last descriptor
// closes or the process dies (even by SIGKILL), and two opens in one process
// are told apart just as two processes are.
//
// Checking and taking must be one step. Each such step holds an exclusive lock
// on a guard byte of the machine's guard file (<prefix>/sharing.lock), opened
// afresh for the step so that threads of one process exclude each other too.
// The guard is not the file itself, because a file that can only be opened for
// reading cannot carry an exclusive lock.
//
// The host open itself comes before the guarded step, so an open that races a
// delete of the same name can end up holding the deleted file, as if it had
// been first; the name is gone either way.
//
// Only regular files take part. A descriptor that cannot be read (a write-only
// open of a file without read permission) cannot hold shared locks; such an
// open is checked but leaves no trace.
#pragma once

#include <windows.h>

#include <string>

namespace k32 {

constexpr long long kShareLockBase = 0x7FFF000000000000LL;

// Serialises share checks machine-wide for its lifetime.
class ShareGuard {
  public:
    ShareGuard();
    ~ShareGuard();
    ShareGuard(const ShareGuard&) = delete;
    ShareGuard& operator=(const ShareGuard&) = delete;

  private:
    int fd_;
};

// Under a guard: ERROR_SHARING_VIOLATION when an open with these access classes
// and share mode (FILE_SHARE_* bits) conflicts with an open of the file that fd
// (a fresh description without locks of its own) refers to, 0 otherwise; on 0
// the open is recorded on fd.
DWORD ClaimShareAccess(int fd, unsigned access, DWORD shareMode);

// Under a guard: ERROR_SHARING_VIOLATION when some open of the regular file at
// hostPath does not share delete access, or another process of the machine holds
// it open outside CreateFileA; 0 otherwise (also when the file cannot be opened to look).
DWORD CheckDeleteAllowed(const std::string& hostPath);

} // namespace k32
