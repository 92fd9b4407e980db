// The host's IPv4 sockets, as the Winsock functions need them.
//
// This boundary sees neither the Windows headers nor the host's socket
// headers, whose names clash (socket, sockaddr, ...): hostsockets.cpp alone
// includes the host's, and the Winsock side translates the Windows constants
// into the plain values below. An address crosses as the 16-byte IPv4 layout
// that Windows and this host share (family, port and address in network order,
// zero bytes). Every function returns 0, or the host's errno value for the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostsock {

const int kFamilyIpv4 = 2;
enum class Kind { Stream, Datagram, Raw };
enum class Direction { Receive, Send, Both };
enum class Option {
    ReuseAddress,
    KeepAlive,
    Broadcast,
    SendBuffer,
    ReceiveBuffer,
    Linger,
    NoDelay
};
enum MessageFlags { kOutOfBand = 1, kPeek = 2, kDontRoute = 4 };

int Open(Kind kind, int protocol, int* fd);
int Close(int fd);
int Bind(int fd, const void* address, size_t length);
int Connect(int fd, const void* address, size_t length);
int Listen(int fd, int backlog);
// *length: room at address on entry, size of the peer's address on return.
int Accept(int fd, int* accepted, void* address, size_t* length);
int Send(int fd, const void* data, size_t length, int flags, size_t* sent);
int Receive(int fd, void* data, size_t length, int flags, size_t* received);
int Shutdown(int fd, Direction direction);
// Linger takes on/off and seconds; the other options one value.
int SetOption(int fd, Option option, int value, int seconds = 0);
int LocalAddress(int fd, void* address, size_t* length);
int SetNonBlocking(int fd, bool on);
int BytesReadable(int fd, int* count);

int HostName(std::string* name);
// A dotted IPv4 address in network order; false when the text is none.
bool ParseIpv4(const char* text, uint32_t* address);

enum class Lookup { Found, NotFound, TryAgain, Failed };
// The IPv4 addresses of a host name (network order) and its canonical name.
Lookup LookupIpv4(const std::string& name, std::string* canonical,
                  std::vector<uint32_t>* addresses);

} // namespace hostsock
