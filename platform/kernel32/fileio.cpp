// ReadFile and WriteFile on files, pipes and devices.
#include "fileobject.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>

namespace {

enum class Kind { File, Pipe, Device };

Kind KindOf(int fd) {
    struct stat st;
    if (host::Fstat(fd, &st) != 0 || S_ISREG(st.st_mode))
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
    int fd = k32::DescriptorFor(handle, write);
    if (fd >= 0 && overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER); // every handle here is synchronous
        return -1;
    }
    return fd;
}

} // namespace

namespace k32 {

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
