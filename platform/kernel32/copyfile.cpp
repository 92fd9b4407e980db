// CopyFileA: the source read under its share rules, the destination written as a new file.
#include "attributes.h"
#include "filecopy.h"
#include "fileobject.h"
#include "filepaths.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>
#include <vector>

namespace k32 {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

DWORD CopyContent(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        ssize_t n = host::Read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return host::Win32ErrorFromErrno(errno);
        if (n == 0)
            return 0;
        DWORD written;
        if (DWORD error = WriteAll(to, buffer.data(), static_cast<size_t>(n), written))
            return error;
    }
}

// Writes the copy; `opened` tells whether a destination exists to be removed after a failure.
DWORD CopyInto(FileObject& source, const struct stat& st, const std::string& to, DWORD attributes,
               bool failIfExists, bool& opened) {
    auto target = OpenFile(to.c_str(), GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           attributes);
    opened = target != nullptr;
    if (!target)
        return GetLastError();
    DWORD error = CopyContent(source.HostDescriptor(), target->HostDescriptor());
    if (!error) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        host::Futimens(target->HostDescriptor(), times);
        // A copied program must still run: the copy keeps the source's execute bits.
        struct stat now;
        if (host::Fstat(target->HostDescriptor(), &now) == 0)
            host::Fchmod(target->HostDescriptor(), now.st_mode | (st.st_mode & 0111));
    }
    return error;
}

} // namespace

DWORD CopyOneFile(LPCSTR from, LPCSTR to, bool failIfExists) {
    std::string fromHost, toHost;
    if (!HostPathArgument(from, fromHost) || !HostPathArgument(to, toHost))
        return GetLastError();
    auto source = OpenFile(fromHost.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (!source)
        return GetLastError();
    struct stat st;
    if (host::Fstat(source->HostDescriptor(), &st) != 0)
        return host::Win32ErrorFromErrno(errno);
    // The copy is written while writable; a read-only source makes it read-only afterwards.
    const DWORD attributes = AttributesOf(fromHost, st);
    bool opened = false;
    DWORD error =
        CopyInto(*source, st, toHost, attributes & ~FILE_ATTRIBUTE_READONLY, failIfExists, opened);
    struct stat copied;
    if (error && opened)
        host::Unlink(toHost.c_str());
    else if (!error && (attributes & FILE_ATTRIBUTE_READONLY) &&
             host::Stat(toHost.c_str(), &copied) == 0)
        error = ApplyAttributes(toHost, copied, attributes);
    return error;
}

} // namespace k32

extern "C" BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                                 BOOL bFailIfExists) {
    if (DWORD error = k32::CopyOneFile(lpExistingFileName, lpNewFileName, bFailIfExists != FALSE)) {
        SetLastError(error);
        return FALSE;
    }
    SetLastError(0);
    return TRUE;
}
