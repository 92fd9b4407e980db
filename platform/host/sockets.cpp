// The fault-injectable wrappers around the host's socket calls.
#include "sockets.h"

#include "faults.h"
#include "machinenetwork.h"

#include <sys/ioctl.h>

namespace host {

// On the machine's network, which is not the host's when machine.conf says network = own.
int Socket(int domain, int type, int protocol) {
    return Faulted(HostCall::Socket) ? -1 : SocketOnMachineNetwork(domain, type, protocol);
}
int Bind(int fd, const sockaddr* address, socklen_t length) {
    return Faulted(HostCall::Bind) ? -1 : ::bind(fd, address, length);
}
int Connect(int fd, const sockaddr* address, socklen_t length) {
    return Faulted(HostCall::Connect) ? -1 : ::connect(fd, address, length);
}
int Listen(int fd, int backlog) {
    return Faulted(HostCall::Listen) ? -1 : ::listen(fd, backlog);
}
int Accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    return Faulted(HostCall::Accept4) ? -1 : ::accept4(fd, address, length, flags);
}
ssize_t Send(int fd, const void* data, size_t length, int flags) {
    return Faulted(HostCall::Send) ? -1 : ::send(fd, data, length, flags);
}
ssize_t Recv(int fd, void* data, size_t length, int flags) {
    return Faulted(HostCall::Recv) ? -1 : ::recv(fd, data, length, flags);
}
int Shutdown(int fd, int how) {
    return Faulted(HostCall::Shutdown) ? -1 : ::shutdown(fd, how);
}
int Setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return Faulted(HostCall::Setsockopt) ? -1 : ::setsockopt(fd, level, name, value, length);
}
int Getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return Faulted(HostCall::Getsockopt) ? -1 : ::getsockopt(fd, level, name, value, length);
}
int Getsockname(int fd, sockaddr* address, socklen_t* length) {
    return Faulted(HostCall::Getsockname) ? -1 : ::getsockname(fd, address, length);
}
int Ioctl(int fd, unsigned long request, int* value) {
    return Faulted(HostCall::Ioctl) ? -1 : ::ioctl(fd, request, value);
}

} // namespace host
