// Reading and writing a hive file at an offset, through the host's file calls.
#include "registry_io.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>
#include <unistd.h>

namespace advapi {

LONG StatusFromErrno(int err) {
    return static_cast<LONG>(host::Win32ErrorFromErrno(err));
}

bool ReadAt(int fd, off_t offset, size_t size, std::string& bytes) {
    bytes.resize(size);
    if (host::Lseek(fd, offset, SEEK_SET) < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = host::Read(fd, &bytes[done], size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

bool WriteAt(int fd, off_t offset, const std::string& bytes) {
    return host::Lseek(fd, offset, SEEK_SET) >= 0 &&
           host::WriteFully(fd, bytes.data(), bytes.size());
}

} // namespace advapi
