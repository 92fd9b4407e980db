// The daemon's socket: its name for the current machine, connecting, and whole messages.
#include "scm_protocol.h"

#include "../host/files.h"
#include "../host/machine.h"
#include "../host/sockets.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sched.h>
#include <sys/un.h>
#include <unistd.h>

namespace advapi {
namespace {

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The daemon runs as the administrator normally; a user's own machine may run it as that user.
bool IsTrustedListener(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (host::Getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    if (peer.uid == 0 || peer.uid == geteuid())
        return true;
    struct stat st;
    return host::Stat(host::Machine().prefix.c_str(), &st) == 0 && st.st_uid == peer.uid;
}

} // namespace

std::string ManagerSocketName() {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(host::Machine().prefix)));
    return std::string(1, '\0') + "w32-scm-" + hash;
}

int ConnectToManager() {
    std::string name = ManagerSocketName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    int fd = host::Socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = host::Connect(fd, reinterpret_cast<sockaddr*>(&address), length);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 && IsTrustedListener(fd))
        return fd;
    int err = rc == 0 ? ECONNREFUSED : errno;
    host::Close(fd);
    errno = err;
    return -1;
}

bool SendScmMessage(int fd, const MessageWriter& message, bool mayBlock) {
    const std::string& bytes = message.Bytes();
    if (bytes.size() > kMaxScmMessage)
        return false;
    ssize_t n;
    do
        n = host::Send(fd, bytes.data(), bytes.size(),
                       MSG_NOSIGNAL | (mayBlock ? 0 : MSG_DONTWAIT));
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}

bool ReceiveScmMessage(int fd, MessageReader& message) {
    std::unique_ptr<char[]> buffer(new char[kMaxScmMessage + 1]); // not cleared: only read into
    ssize_t n;
    do
        n = host::Recv(fd, buffer.get(), kMaxScmMessage + 1, MSG_TRUNC);
    while (n < 0 && errno == EINTR);
    if (n <= 0 || static_cast<size_t>(n) > kMaxScmMessage)
        return false;
    message = MessageReader(std::string(buffer.get(), static_cast<size_t>(n)));
    return true;
}

bool RunsOnOneProcessor() {
    static const bool one = [] {
        cpu_set_t allowed;
        return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) <= 1;
    }();
    return one;
}

} // namespace advapi
