// Shared state of the Winsock functions: the start-up count, the sockets the
// process has open, and the Windows error codes of host failures.
#pragma once

#include <windows.h>
#include <winsock.h>

namespace wsock {

// True while WSAStartup has been called more often than WSACleanup; otherwise
// the last error becomes WSANOTINITIALISED.
bool Started();

// The host descriptor of a socket the process opened, after checking that the
// library is started; false with WSANOTINITIALISED or WSAENOTSOCK.
bool Descriptor(SOCKET s, int* fd);

// Remembers a new socket; closes it and fails with WSANOTINITIALISED when a
// concurrent WSACleanup has ended the library meanwhile.
bool Remember(int fd);
// Forgets a socket; false when the process has no such socket.
bool Forget(SOCKET s);

// The Winsock error for a host errno value.
int WsaErrorFromErrno(int err);

// Sets the last error and returns SOCKET_ERROR, the failure of most functions.
int Fail(int wsaError);
// The same for a host errno value (0 means success and returns 0).
int FailFromErrno(int err);

} // namespace wsock
