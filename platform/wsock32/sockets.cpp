// The socket functions of Winsock over the host's sockets.
#include "wsock.h"

#include "hostsockets.h"

using wsock::Fail;
using wsock::FailFromErrno;

namespace {

bool KindOf(int type, hostsock::Kind* kind) {
    switch (type) {
    case SOCK_STREAM:
        *kind = hostsock::Kind::Stream;
        return true;
    case SOCK_DGRAM:
        *kind = hostsock::Kind::Datagram;
        return true;
    case SOCK_RAW:
        *kind = hostsock::Kind::Raw;
        return true;
    default:
        return false;
    }
}

// Reads a BOOL or DWORD option value, which callers pass in one or four bytes.
bool OptionValue(const char* value, int length, int* out) {
    if (!value || length < 1)
        return false;
    if (length < 4) {
        *out = static_cast<unsigned char>(value[0]);
        return true;
    }
    *out = *reinterpret_cast<const int*>(value);
    return true;
}

int SetLinger(int fd, const char* value, int length) {
    if (!value || length < static_cast<int>(sizeof(LINGER)))
        return Fail(WSAEFAULT);
    const LINGER* l = reinterpret_cast<const LINGER*>(value);
    return FailFromErrno(
        hostsock::SetOption(fd, hostsock::Option::Linger, l->l_onoff != 0, l->l_linger));
}

bool SocketOption(int name, hostsock::Option* option) {
    switch (name) {
    case SO_REUSEADDR:
        *option = hostsock::Option::ReuseAddress;
        return true;
    case SO_KEEPALIVE:
        *option = hostsock::Option::KeepAlive;
        return true;
    case SO_BROADCAST:
        *option = hostsock::Option::Broadcast;
        return true;
    case SO_SNDBUF:
        *option = hostsock::Option::SendBuffer;
        return true;
    case SO_RCVBUF:
        *option = hostsock::Option::ReceiveBuffer;
        return true;
    default:
        return false;
    }
}

} // namespace

SOCKET PASCAL socket(int af, int type, int protocol) {
    if (!wsock::Started())
        return INVALID_SOCKET;
    hostsock::Kind kind;
    if (af != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (!KindOf(type, &kind)) {
        Fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = -1;
    if (int err = hostsock::Open(kind, protocol, &fd)) {
        FailFromErrno(err);
        return INVALID_SOCKET;
    }
    return wsock::Remember(fd) ? static_cast<SOCKET>(fd) : INVALID_SOCKET;
}

extern "C" int PASCAL closesocket(SOCKET s) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (!wsock::Forget(s))
        return Fail(WSAENOTSOCK); // closed by another thread meanwhile
    return FailFromErrno(hostsock::Close(fd));
}

int PASCAL bind(SOCKET s, const struct sockaddr* name, int length) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (!name || length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    return FailFromErrno(hostsock::Bind(fd, name, static_cast<size_t>(length)));
}

int PASCAL connect(SOCKET s, const struct sockaddr* name, int length) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (!name || length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    return FailFromErrno(hostsock::Connect(fd, name, static_cast<size_t>(length)));
}

int PASCAL listen(SOCKET s, int backlog) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    return FailFromErrno(hostsock::Listen(fd, backlog));
}

SOCKET PASCAL accept(SOCKET s, struct sockaddr* address, int* length) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return INVALID_SOCKET;
    if (address && (!length || *length < static_cast<int>(sizeof(SOCKADDR_IN)))) {
        Fail(WSAEFAULT);
        return INVALID_SOCKET;
    }
    size_t room = address ? static_cast<size_t>(*length) : 0;
    int accepted = -1;
    if (int err = hostsock::Accept(fd, &accepted, address, address ? &room : nullptr)) {
        FailFromErrno(err);
        return INVALID_SOCKET;
    }
    if (address)
        *length = static_cast<int>(room);
    return wsock::Remember(accepted) ? static_cast<SOCKET>(accepted) : INVALID_SOCKET;
}

int PASCAL send(SOCKET s, const char* data, int length, int flags) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (length < 0 || (!data && length > 0))
        return Fail(WSAEFAULT);
    size_t sent = 0;
    if (int err = hostsock::Send(fd, data, static_cast<size_t>(length), flags, &sent))
        return FailFromErrno(err);
    return static_cast<int>(sent);
}

int PASCAL recv(SOCKET s, char* data, int length, int flags) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (length < 0 || (!data && length > 0))
        return Fail(WSAEFAULT);
    size_t received = 0;
    if (int err = hostsock::Receive(fd, data, static_cast<size_t>(length), flags, &received))
        return FailFromErrno(err);
    return static_cast<int>(received);
}

int PASCAL shutdown(SOCKET s, int how) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (how < SD_RECEIVE || how > SD_BOTH)
        return Fail(WSAEINVAL);
    const hostsock::Direction direction = how == SD_RECEIVE ? hostsock::Direction::Receive
                                          : how == SD_SEND  ? hostsock::Direction::Send
                                                            : hostsock::Direction::Both;
    return FailFromErrno(hostsock::Shutdown(fd, direction));
}

int PASCAL setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (level == SOL_SOCKET && name == SO_LINGER)
        return SetLinger(fd, value, length);
    hostsock::Option option;
    if (level == IPPROTO_TCP && name == TCP_NODELAY)
        option = hostsock::Option::NoDelay;
    else if (level != SOL_SOCKET || !SocketOption(name, &option))
        return Fail(WSAENOPROTOOPT);
    int v = 0;
    if (!OptionValue(value, length, &v))
        return Fail(WSAEFAULT);
    return FailFromErrno(hostsock::SetOption(fd, option, v));
}

int PASCAL getsockname(SOCKET s, struct sockaddr* name, int* length) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (!name || !length || *length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    size_t room = static_cast<size_t>(*length);
    if (int err = hostsock::LocalAddress(fd, name, &room))
        return FailFromErrno(err);
    *length = static_cast<int>(room);
    return 0;
}

extern "C" int PASCAL ioctlsocket(SOCKET s, long command, u_long* argument) {
    int fd;
    if (!wsock::Descriptor(s, &fd))
        return SOCKET_ERROR;
    if (!argument)
        return Fail(WSAEFAULT);
    const u_long cmd = static_cast<u_long>(command) & 0xFFFFFFFFul;
    if (cmd == (static_cast<u_long>(FIONBIO) & 0xFFFFFFFFul))
        return FailFromErrno(hostsock::SetNonBlocking(fd, *argument != 0));
    if (cmd == (static_cast<u_long>(FIONREAD) & 0xFFFFFFFFul)) {
        int count = 0;
        if (int err = hostsock::BytesReadable(fd, &count))
            return FailFromErrno(err);
        *argument = static_cast<u_long>(count);
        return 0;
    }
    return Fail(WSAEINVAL);
}
