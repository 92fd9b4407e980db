// The host side of the sockets: the only file of the DLL that includes the
// host's socket headers.
#include "hostsockets.h"

#include "../host/files.h"
#include "../host/sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hostsock {
namespace {

int Result(int rc) {
    return rc < 0 ? errno : 0;
}

int HostMessageFlags(int flags) {
    return ((flags & kOutOfBand) ? MSG_OOB : 0) | ((flags & kPeek) ? MSG_PEEK : 0) |
           ((flags & kDontRoute) ? MSG_DONTROUTE : 0);
}

// Copies a caller's IPv4 address; EAFNOSUPPORT for any other family.
int ToHost(const void* address, size_t length, sockaddr_in* out) {
    if (length < sizeof(sockaddr_in))
        return EFAULT;
    std::memcpy(out, address, sizeof *out);
    if (out->sin_family != kFamilyIpv4)
        return EAFNOSUPPORT;
    out->sin_family = AF_INET;
    return 0;
}

// Hands a host address back in the shared layout, cut to the caller's room.
void FromHost(const sockaddr_in& in, void* address, size_t* length) {
    sockaddr_in copy = in;
    copy.sin_family = kFamilyIpv4;
    std::memcpy(address, &copy, std::min(*length, sizeof copy));
    *length = sizeof copy;
}

} // namespace

int Open(Kind kind, int protocol, int* fd) {
    const int type = kind == Kind::Stream     ? SOCK_STREAM
                     : kind == Kind::Datagram ? SOCK_DGRAM
                                              : SOCK_RAW;
    // Windows passes a socket to a child only on request; the host would on every exec.
    *fd = host::Socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (*fd < 0)
        return errno;
    if (kind == Kind::Stream) {
        // Windows binds a port whose old connections linger in TIME_WAIT; the host does so only
        // with this.
        int on = 1;
        host::Setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    return 0;
}

int Close(int fd) {
    return Result(host::Close(fd));
}

int Bind(int fd, const void* address, size_t length) {
    sockaddr_in in;
    if (int err = ToHost(address, length, &in))
        return err;
    return Result(host::Bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in));
}

int Connect(int fd, const void* address, size_t length) {
    sockaddr_in in;
    if (int err = ToHost(address, length, &in))
        return err;
    int rc;
    do
        rc = host::Connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    while (rc < 0 && errno == EINTR);
    return Result(rc);
}

int Listen(int fd, int backlog) {
    return Result(host::Listen(fd, backlog < 0 ? SOMAXCONN : backlog));
}

int Accept(int fd, int* accepted, void* address, size_t* length) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    do
        *accepted = host::Accept4(fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    while (*accepted < 0 && errno == EINTR);
    if (*accepted < 0)
        return errno;
    if (address && length)
        FromHost(peer, address, length);
    return 0;
}

int Send(int fd, const void* data, size_t length, int flags, size_t* sent) {
    // A peer that has gone away is an error of this call, never a signal to the process.
    ssize_t n = host::Send(fd, data, length, HostMessageFlags(flags) | MSG_NOSIGNAL);
    *sent = n < 0 ? 0 : static_cast<size_t>(n);
    return n < 0 ? errno : 0;
}

int Receive(int fd, void* data, size_t length, int flags, size_t* received) {
    ssize_t n;
    do
        n = host::Recv(fd, data, length, HostMessageFlags(flags));
    while (n < 0 && errno == EINTR);
    *received = n < 0 ? 0 : static_cast<size_t>(n);
    return n < 0 ? errno : 0;
}

int Shutdown(int fd, Direction direction) {
    const int how = direction == Direction::Receive ? SHUT_RD
                    : direction == Direction::Send  ? SHUT_WR
                                                    : SHUT_RDWR;
    return Result(host::Shutdown(fd, how));
}

int SetOption(int fd, Option option, int value, int seconds) {
    if (option == Option::Linger) {
        linger l{value, seconds};
        return Result(host::Setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l));
    }
    int level = SOL_SOCKET, name = 0;
    switch (option) {
    case Option::ReuseAddress:
        name = SO_REUSEADDR;
        break;
    case Option::KeepAlive:
        name = SO_KEEPALIVE;
        break;
    case Option::Broadcast:
        name = SO_BROADCAST;
        break;
    case Option::SendBuffer:
        name = SO_SNDBUF;
        break;
    case Option::ReceiveBuffer:
        name = SO_RCVBUF;
        break;
    default:
        level = IPPROTO_TCP, name = TCP_NODELAY;
        break;
    }
    return Result(host::Setsockopt(fd, level, name, &value, sizeof value));
}

int LocalAddress(int fd, void* address, size_t* length) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (host::Getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) < 0)
        return errno;
    FromHost(local, address, length);
    return 0;
}

int SetNonBlocking(int fd, bool on) {
    int flags = host::Fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    return Result(host::Fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int BytesReadable(int fd, int* count) {
    return Result(host::Ioctl(fd, FIONREAD, count));
}

int HostName(std::string* name) {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) < 0)
        return errno;
    *name = buffer;
    return 0;
}

bool ParseIpv4(const char* text, uint32_t* address) {
    in_addr in;
    if (!text || inet_aton(text, &in) == 0)
        return false;
    *address = in.s_addr;
    return true;
}

Lookup LookupIpv4(const std::string& name, std::string* canonical,
                  std::vector<uint32_t>* addresses) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0)
        return rc == EAI_NONAME || rc == EAI_NODATA ? Lookup::NotFound
               : rc == EAI_AGAIN                    ? Lookup::TryAgain
                                                    : Lookup::Failed;
    *canonical = list->ai_canonname ? list->ai_canonname : name;
    addresses->clear();
    for (addrinfo* a = list; a; a = a->ai_next)
        addresses->push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return Lookup::Found;
}

} // namespace hostsock
