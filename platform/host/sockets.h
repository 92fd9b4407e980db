// The host's socket calls, through the fault table (faults.h).
//
// This header brings the host's socket names (sockaddr, socklen_t), which clash with
// Winsock's: only host-facing files include it, never one that includes winsock.h.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

namespace host {

int Socket(int domain, int type, int protocol);
int Bind(int fd, const sockaddr* address, socklen_t length);
int Connect(int fd, const sockaddr* address, socklen_t length);
int Listen(int fd, int backlog);
int Accept4(int fd, sockaddr* address, socklen_t* length, int flags);
ssize_t Send(int fd, const void* data, size_t length, int flags);
ssize_t Recv(int fd, void* data, size_t length, int flags);
int Shutdown(int fd, int how);
int Setsockopt(int fd, int level, int name, const void* value, socklen_t length);
int Getsockopt(int fd, int level, int name, void* value, socklen_t* length);
int Getsockname(int fd, sockaddr* address, socklen_t* length);
// ioctl with an int result, as FIONREAD takes it.
int Ioctl(int fd, unsigned long request, int* value);

} // namespace host
