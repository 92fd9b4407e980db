// One connection attempt on 127.0.0.1, through the sockets library loaded by name.
#include "Database.h"

#include <winsock.h>

namespace {

typedef int(WINAPI* WSAStartupFunction)(WORD, WSADATA*);
typedef int(WINAPI* WSACleanupFunction)();
typedef SOCKET(WINAPI* SocketFunction)(int, int, int);
typedef unsigned long(WINAPI* InetAddrFunction)(const char*);
typedef u_short(WINAPI* HtonsFunction)(u_short);
typedef int(WINAPI* ConnectFunction)(SOCKET, const struct sockaddr*, int);
typedef int(WINAPI* CloseSocketFunction)(SOCKET);

template <class F> F Lookup(HMODULE library, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(library, name));
}

} // namespace

bool ProbeLocalPort(DWORD port) {
    HMODULE library = LoadLibraryA(socketLibraryName);
    if (!library)
        return true; // the test cannot be made: let the start go on
    auto startup = Lookup<WSAStartupFunction>(library, "WSAStartup");
    auto cleanup = Lookup<WSACleanupFunction>(library, "WSACleanup");
    auto newSocket = Lookup<SocketFunction>(library, "socket");
    auto inetAddr = Lookup<InetAddrFunction>(library, "inet_addr");
    auto hostToNetwork = Lookup<HtonsFunction>(library, "htons");
    auto connectTo = Lookup<ConnectFunction>(library, "connect");
    auto closeSocket = Lookup<CloseSocketFunction>(library, "closesocket");
    if (!startup || !cleanup || !newSocket || !inetAddr || !hostToNetwork || !connectTo ||
        !closeSocket) {
        FreeLibrary(library);
        return true;
    }
    WSADATA data;
    startup(0x0101, &data);
    SOCKET s = newSocket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = hostToNetwork(static_cast<u_short>(port & 0xFFFF));
    address.sin_addr.s_addr = inetAddr("127.0.0.1");
    if (connectTo(s, reinterpret_cast<const sockaddr*>(&address), 16) == SOCKET_ERROR) {
        cleanup(); // also releases the socket
        FreeLibrary(library);
        return false;
    }
    closeSocket(s);
    cleanup();
    FreeLibrary(library);
    return true;
}
