// ReadFile, WriteFile and the size and position of an open file.
#include "fileobject.h"

#include "../host/errors.h"
#include "../host/faults.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor behind a handle for I/O in one direction, or -1 with the last error set.
// Objects that are not files (pipes, consoles) carry no access of their own to check.
int DescriptorFor(HANDLE handle, bool write) {
    auto object = k32::LookupHandle(handle);
    if (!object || object->HostDescriptor() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (auto file = std::dynamic_pointer_cast<k32::FileObject>(object)) {
        if (write ? !file->CanWrite() : !file->CanRead()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
    }
    return object->HostDescriptor();
}

enum class Kind { File, Pipe, Device };

Kind KindOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode))
        return Kind::File;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return Kind::Pipe;
    return S_ISCHR(st.st_mode) ? Kind::Device : Kind::File;
}

// A file is read up to the count or its end; a pipe or a device answers with what
// it has. The end of a pipe is ERROR_BROKEN_PIPE, as for an anonymous pipe on Windows.
DWORD ReadInto(int fd, char* buffer, DWORD size, DWORD& done) {
    const Kind kind = KindOf(fd);
    done = 0;
    while (done < size) {
        ssize_t n = host::Read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return host::Win32ErrorFromErrno(errno);
        if (n == 0)
            return kind == Kind::Pipe && done == 0 ? static_cast<DWORD>(ERROR_BROKEN_PIPE) : 0;
        done += static_cast<DWORD>(n);
        if (kind != Kind::File)
            break;
    }
    return 0;
}

// A write into a pipe whose reader has gone must fail with an error, not end the
// process: SIGPIPE is held back in this thread for the write, and the one that
// write raised is taken away again.
class SigpipeShield {
  public:
    SigpipeShield() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeShield() {
        if (raised_) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void Raised() { raised_ = true; }

  private:
    sigset_t pipe_, old_;
    bool raised_ = false;
};

// The descriptor for a ReadFile or WriteFile call, with its count cleared; -1 when refused.
int StartTransfer(HANDLE handle, bool write, LPDWORD count, LPOVERLAPPED overlapped) {
    if (count)
        *count = 0;
    int fd = DescriptorFor(handle, write);
    if (fd >= 0 && overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER); // every handle here is synchronous
        return -1;
    }
    return fd;
}

} // namespace

namespace k32 {
DWORD WriteAll(int fd, const void* data, size_t size, DWORD& written) {
    SigpipeShield shield;
    written = 0;
    while (written < size) {
        ssize_t n = host::Write(fd, static_cast<const char*>(data) + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            shield.Raised();
        if (n <= 0)
            return host::Win32ErrorFromErrno(n < 0 ? errno : ENOSPC);
        written += static_cast<DWORD>(n);
    }
    return 0;
}
} // namespace k32

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    const int fd = StartTransfer(hFile, false, lpNumberOfBytesRead, lpOverlapped);
    if (fd < 0)
        return FALSE;
    DWORD done = 0;
    DWORD error = ReadInto(fd, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, done);
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    const int fd = StartTransfer(hFile, true, lpNumberOfBytesWritten, lpOverlapped);
    if (fd < 0)
        return FALSE;
    DWORD written = 0;
    DWORD error = k32::WriteAll(fd, lpBuffer, nNumberOfBytesToWrite, written);
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = written;
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto object = k32::LookupHandle(hFile);
    struct stat st;
    if (!object || object->HostDescriptor() < 0 || fstat(object->HostDescriptor(), &st) != 0) {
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
        return lseek(fd, 0, SEEK_CUR);
    case FILE_END:
        return fstat(fd, &st) == 0 ? st.st_size : -1;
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
    if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        host::SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<unsigned long long>(target) >> 32);
    SetLastError(0); // tells a position whose low part is all ones from a failure
    return static_cast<DWORD>(target);
}

extern "C" BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    int fd = DescriptorFor(hFile, true);
    if (fd < 0)
        return FALSE;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd, at) != 0) {
        host::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    int fd = DescriptorFor(hFile, true);
    if (fd < 0)
        return FALSE;
    if (host::Fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        host::SetLastErrorFromErrno(errno); // EINVAL: a pipe or console, nothing to flush
        return FALSE;
    }
    return TRUE;
}
