// Reading the compiler's input files: regular files only, up to a size.
#include "input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rc {
namespace {

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string Megabytes(size_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

} // namespace

bool ReadInputFile(const std::string& path, size_t limit, std::string& content,
                   std::string& error) {
    // Not blocking in open, so that a FIFO without a writer is refused like any device.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0)
        error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        error = Quoted(path) + " is a directory";
    else if (!S_ISREG(st.st_mode))
        error = Quoted(path) + " is not a regular file";
    else if (static_cast<size_t>(st.st_size) > limit)
        error = Quoted(path) + " is larger than " + Megabytes(limit);
    else
        ok = true;
    content.clear();
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (content.size() + static_cast<size_t>(n) > limit) {
            error = Quoted(path) + " is larger than " + Megabytes(limit); // it grew meanwhile
            ok = false;
        } else {
            content.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (!ok)
        content.clear();
    return ok;
}

} // namespace rc
