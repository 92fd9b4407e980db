// IsPortInUse: one bind on the wildcard address, through the sockets library loaded by name.
#include "PortProbe.h"

#include "EntryPoints.h"

#include <winsock.h>

namespace {

typedef int(WINAPI* WSAStartupFunction)(WORD, WSADATA*);
typedef int(WINAPI* WSACleanupFunction)();
typedef int(WINAPI* GetHostNameFunction)(char*, int);
typedef hostent*(WINAPI* GetHostByNameFunction)(const char*);
typedef u_short(WINAPI* HtonsFunction)(u_short);
typedef SOCKET(WINAPI* SocketFunction)(int, int, int);
typedef int(WINAPI* BindFunction)(SOCKET, const sockaddr*, int);
typedef int(WINAPI* CloseSocketFunction)(SOCKET);

// The sockets library is not linked: the installation must load where it is missing.
struct SocketFunctions {
    HMODULE library;
    WSAStartupFunction startup;
    WSACleanupFunction cleanup;
    GetHostNameFunction getHostName;
    GetHostByNameFunction getHostByName;
    HtonsFunction hostToNetwork;
    SocketFunction newSocket;
    BindFunction bindTo;
    CloseSocketFunction closeSocket;
};

bool LoadSocketFunctions(SocketFunctions* f) {
    f->library = LoadLibraryA("WSOCK32.DLL");
    if (!f->library)
        return false;
    if (ResolveEntryPoint(f->library, "WSAStartup", &f->startup) &&
        ResolveEntryPoint(f->library, "WSACleanup", &f->cleanup) &&
        ResolveEntryPoint(f->library, "gethostname", &f->getHostName) &&
        ResolveEntryPoint(f->library, "gethostbyname", &f->getHostByName) &&
        ResolveEntryPoint(f->library, "htons", &f->hostToNetwork) &&
        ResolveEntryPoint(f->library, "socket", &f->newSocket) &&
        ResolveEntryPoint(f->library, "bind", &f->bindTo) &&
        ResolveEntryPoint(f->library, "closesocket", &f->closeSocket))
        return true;
    FreeLibrary(f->library);
    return false;
}

// The probe proper, between the library's start-up and its clean-up.
bool BindFails(const SocketFunctions& f, LONG port) {
    char hostName[256];
    hostName[0] = '\0';
    f.getHostName(hostName, sizeof hostName);
    const hostent* host = f.getHostByName(hostName);
    if (!host)
        return false;
    sockaddr_in address;
    ZeroMemory(&address, sizeof address);
    address.sin_family = host->h_addrtype;
    address.sin_port = f.hostToNetwork(static_cast<u_short>(port & 0xFFFF));
    SOCKET s = f.newSocket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return false;
    const bool taken =
        f.bindTo(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
    f.closeSocket(s);
    return taken;
}

} // namespace

bool IsPortInUse(LONG port) {
    SocketFunctions functions;
    if (!LoadSocketFunctions(&functions))
        return false; // as a computer that cannot create a socket
    WSADATA data;
    functions.startup(0x0101, &data);
    const bool taken = BindFails(functions, port);
    functions.cleanup();
    FreeLibrary(functions.library);
    return taken;
}
