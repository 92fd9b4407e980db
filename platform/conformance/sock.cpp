// Conformance of Windows Sockets on 127.0.0.1: start-up, ports in use, connections made and
// refused.
#include <winsock2.h>

#include "conformance.h"

#include <cstdlib>

namespace {

static_assert(WSAEADDRINUSE == 10048 && WSAECONNREFUSED == 10061 && WSANOTINITIALISED == 10093,
              "the codes as Windows defines them");

sockaddr_in Loopback(u_short port) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int Bind(SOCKET s, u_short port) {
    sockaddr_in address = Loopback(port);
    return bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int Connect(SOCKET s, u_short port) {
    sockaddr_in address = Loopback(port);
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

u_short PortOf(SOCKET s) {
    sockaddr_in address;
    int length = sizeof address;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A TCP socket bound to a free port of 127.0.0.1.
SOCKET BoundSocket() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok(s != INVALID_SOCKET, "socket failed with %d", WSAGetLastError());
    ok(Bind(s, 0) == 0, "bind to port 0 failed with %d", WSAGetLastError());
    return s;
}

// Windows Sockets must be started before use, and the version asked for is the one granted.
void TestStartup() {
    SOCKET early = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok(early == INVALID_SOCKET && WSAGetLastError() == WSANOTINITIALISED,
       "socket before WSAStartup: error %d, want 10093", WSAGetLastError());
    WSADATA data;
    ok(WSAStartup(MAKEWORD(2, 2), &data) == 0, "WSAStartup(2.2) failed");
    ok(data.wVersion == MAKEWORD(2, 2), "WSAStartup granted version %#x", data.wVersion);
    ok(WSAStartup(MAKEWORD(1, 1), &data) == 0 && data.wVersion == MAKEWORD(1, 1),
       "WSAStartup(1.1) granted version %#x", data.wVersion);
    ok(WSACleanup() == 0 && WSACleanup() == 0, "WSACleanup failed with %d", WSAGetLastError());
}

// Child: tries to bind the port args[0], which the parent holds, and sees it refused.
void BindTakenPortRole(const std::vector<std::string>& args) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int result = Bind(s, static_cast<u_short>(std::atoi(args.at(0).c_str())));
    ok(result == SOCKET_ERROR && WSAGetLastError() == WSAEADDRINUSE,
       "bind to a port another process listens on gave %d, error %d, want 10048", result,
       WSAGetLastError());
    closesocket(s);
    WSACleanup();
}

// A port bound by one socket refuses a second bind, from this process or another.
void TestPortInUse() {
    SOCKET first = BoundSocket();
    const u_short port = PortOf(first);
    ok(port != 0, "getsockname gave no port");
    ok(listen(first, SOMAXCONN) == 0, "listen failed with %d", WSAGetLastError());
    SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int result = Bind(second, port);
    ok(result == SOCKET_ERROR && WSAGetLastError() == WSAEADDRINUSE,
       "a second bind to port %d gave %d, error %d, want 10048", port, result, WSAGetLastError());
    closesocket(second);
    DWORD code = conformance::RunChild("bind-taken-port", std::to_string(port));
    ok(code == 0, "the other process's checks failed (exit code %lld)", num(code));
    closesocket(first);
}

// Child: connects to the port args[0], sends "ping", expects "pong" and the end of the stream.
void ClientRole(const std::vector<std::string>& args) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok(Connect(s, static_cast<u_short>(std::atoi(args.at(0).c_str()))) == 0,
       "connect failed with %d", WSAGetLastError());
    ok(send(s, "ping", 4, 0) == 4, "send failed with %d", WSAGetLastError());
    char answer[8];
    int got = recv(s, answer, sizeof answer, 0);
    ok(got == 4 && std::memcmp(answer, "pong", 4) == 0, "recv gave %d", got);
    ok(recv(s, answer, sizeof answer, 0) == 0, "the closed stream did not end");
    closesocket(s);
    WSACleanup();
}

void TestConnection() {
    SOCKET listener = BoundSocket();
    ok(listen(listener, SOMAXCONN) == 0, "listen failed with %d", WSAGetLastError());
    PROCESS_INFORMATION client;
    ok(conformance::StartChild(client, "client", std::to_string(PortOf(listener))),
       "cannot start the client");
    sockaddr_in peer;
    int length = sizeof peer;
    SOCKET accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    ok(accepted != INVALID_SOCKET, "accept failed with %d", WSAGetLastError());
    ok(length == sizeof peer && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK),
       "the peer is not 127.0.0.1");
    char request[8];
    int got = recv(accepted, request, sizeof request, 0);
    ok(got == 4 && std::memcmp(request, "ping", 4) == 0, "recv gave %d", got);
    ok(send(accepted, "pong", 4, 0) == 4, "send failed with %d", WSAGetLastError());
    closesocket(accepted);
    DWORD code = conformance::FinishChild(client);
    ok(code == 0, "the client's checks failed (exit code %lld)", num(code));
    closesocket(listener);
}

// Nothing listens on a port that was bound and closed again.
void TestConnectionRefused() {
    SOCKET probe = BoundSocket();
    const u_short port = PortOf(probe);
    closesocket(probe);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int result = Connect(s, port);
    ok(result == SOCKET_ERROR && WSAGetLastError() == WSAECONNREFUSED,
       "connect to a closed port gave %d, error %d, want 10061", result, WSAGetLastError());
    closesocket(s);
}

// The tests after the first run with Windows Sockets started.
void WithSockets(void (*test)()) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    test();
    WSACleanup();
}

const conformance::Test kTests[] = {
    {"startup", TestStartup},
    {"port_in_use", [] { WithSockets(TestPortInUse); }},
    {"connection", [] { WithSockets(TestConnection); }},
    {"connection_refused", [] { WithSockets(TestConnectionRefused); }},
};
const conformance::Role kRoles[] = {
    {"bind-taken-port", BindTakenPortRole},
    {"client", ClientRole},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests, kRoles);
}
