// Winsock on the host's sockets: start-up, binding, connecting, data, names,
// and the same functions reached through LoadLibraryA and GetProcAddress.
#include <windows.h>
#include <winsock.h>

#include "host/faults.h"
#include "testmachine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A started library for the length of a test.
struct Winsock {
    Winsock() { EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0); }
    ~Winsock() { WSACleanup(); }
    WSADATA data;
};

sockaddr_in Loopback(u_short port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

const sockaddr* Generic(const sockaddr_in& a) {
    return reinterpret_cast<const sockaddr*>(&a);
}

u_short PortOf(SOCKET s) {
    sockaddr_in a = {};
    int length = sizeof a;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
    return ntohs(a.sin_port);
}

// A socket listening on a free loopback port.
SOCKET Listening(u_short* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = Loopback(0);
    EXPECT_EQ(bind(s, Generic(any), sizeof any), 0);
    EXPECT_EQ(listen(s, SOMAXCONN), 0);
    *port = PortOf(s);
    return s;
}

// A client connected to a listener on a free loopback port, and the listener's address.
SOCKET ConnectedClient(SOCKET* server, sockaddr_in* target) {
    u_short port = 0;
    *server = Listening(&port);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    *target = Loopback(port);
    EXPECT_EQ(connect(client, Generic(*target), sizeof *target), 0);
    return client;
}

// A loopback port that nothing listens on.
u_short ClosedPort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = Loopback(0);
    EXPECT_EQ(bind(s, Generic(any), sizeof any), 0);
    u_short port = PortOf(s);
    closesocket(s);
    return port;
}

} // namespace

TEST(Winsock, EveryCallBeforeStartupFailsNotInitialised) {
    char name[256];
    sockaddr_in a = Loopback(80);
    struct Call {
        const char* what;
        bool failed;
    } calls[] = {
        {"socket", socket(AF_INET, SOCK_STREAM, 0) == INVALID_SOCKET},
        {"connect", connect(5, Generic(a), sizeof a) == SOCKET_ERROR},
        {"closesocket", closesocket(5) == SOCKET_ERROR},
        {"gethostname", gethostname(name, static_cast<int>(sizeof name)) == SOCKET_ERROR},
        {"gethostbyname", gethostbyname("localhost") == nullptr},
        {"WSACleanup", WSACleanup() == SOCKET_ERROR},
    };
    for (const auto& c : calls)
        EXPECT_TRUE(c.failed) << c.what;
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    SetLastError(0);
    socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(Winsock, StartupAgreesOnAVersion) {
    WSADATA d;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &d), 0);
    EXPECT_EQ(d.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(d.wHighVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(3, 0), &d), 0);
    EXPECT_EQ(d.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &d), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    // Two successful start-ups need two clean-ups.
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(Winsock, ABoundPortCannotBeBoundAgainWhileListening) {
    Winsock w;
    u_short port = 0;
    SOCKET first = Listening(&port);
    EXPECT_NE(port, 0);
    SOCKET second = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in same = Loopback(port);
    EXPECT_EQ(bind(second, Generic(same), sizeof same), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    sockaddr_in wildcard = Loopback(port);
    wildcard.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(bind(second, Generic(wildcard), sizeof wildcard), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(bind(second, Generic(same), 8), SOCKET_ERROR) << "a short address";
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    closesocket(second);
    closesocket(first);
}

TEST(Winsock, ConnectingWhereNothingListensIsRefused) {
    Winsock w;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(ClosedPort());
    EXPECT_EQ(connect(s, Generic(target), sizeof target), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(s);
}

TEST(Winsock, AConnectionCarriesDataBothWays) {
    Winsock w;
    u_short port = 0;
    SOCKET server = Listening(&port);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in target = Loopback(port);
    ASSERT_EQ(connect(client, Generic(target), sizeof target), 0);
    sockaddr_in peer = {};
    int length = sizeof peer;
    SOCKET accepted = accept(server, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(peer.sin_family, AF_INET);
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
    EXPECT_EQ(ntohs(peer.sin_port), PortOf(client));

    EXPECT_EQ(send(client, "ping", 4, 0), 4);
    char buffer[16] = {};
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(send(accepted, "pong!", 5, 0), 5);
    u_long waiting = 0;
    ASSERT_TRUE(w32test::WaitUntil(
        [&] { return ioctlsocket(client, FIONREAD, &waiting) == 0 && waiting == 5; }));
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(shutdown(accepted, SD_SEND), 0);
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0) << "the peer's end of data";
    for (SOCKET s : {client, accepted, server})
        EXPECT_EQ(closesocket(s), 0);
}

// Each Winsock function fails with the error of the host call behind it, and works once the fault
// is gone. Rows run in order: the send's second try leaves the byte that the receive takes.
TEST(Winsock, InjectedHostFailuresBecomeWinsockErrors) {
    Winsock w;
    SOCKET server;
    sockaddr_in target;
    SOCKET client = ConnectedClient(&server, &target);
    SOCKET accepted = accept(server, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);
    SOCKET unbound = socket(AF_INET, SOCK_STREAM, 0), dialer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = Loopback(0);
    std::vector<SOCKET> made;
    char byte = 'x';
    BOOL on = TRUE;
    u_long waiting = 0;
    struct Case {
        const char* what;
        host::HostCall call;
        int err;
        std::function<bool()> succeeds;
        int error;
    } cases[] = {
        {"socket", host::HostCall::Socket, EMFILE,
         [&] {
             made.push_back(socket(AF_INET, SOCK_STREAM, 0));
             return made.back() != INVALID_SOCKET;
         },
         WSAEMFILE},
        {"bind", host::HostCall::Bind, EADDRINUSE,
         [&] { return bind(unbound, Generic(any), sizeof any) == 0; }, WSAEADDRINUSE},
        {"connect", host::HostCall::Connect, ENETUNREACH,
         [&] { return connect(dialer, Generic(target), sizeof target) == 0; }, WSAENETUNREACH},
        {"send", host::HostCall::Send, ECONNRESET, [&] { return send(client, &byte, 1, 0) == 1; },
         WSAECONNRESET},
        {"recv", host::HostCall::Recv, ECONNRESET, [&] { return recv(accepted, &byte, 1, 0) == 1; },
         WSAECONNRESET},
        {"setsockopt", host::HostCall::Setsockopt, ENOBUFS,
         [&] {
             return setsockopt(client, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&on),
                               sizeof on) == 0;
         },
         WSAENOBUFS},
        {"ioctlsocket", host::HostCall::Ioctl, EBADF,
         [&] { return ioctlsocket(client, FIONREAD, &waiting) == 0; }, WSAENOTSOCK},
    };
    for (const auto& c : cases) {
        host::InjectFault(c.call, c.err);
        EXPECT_FALSE(c.succeeds()) << c.what;
        EXPECT_EQ(WSAGetLastError(), c.error) << c.what;
        host::ClearFaults();
        EXPECT_TRUE(c.succeeds()) << c.what << ", without the fault";
    }
    made.insert(made.end(), {client, accepted, unbound, dialer, server});
    for (SOCKET s : made)
        if (s != INVALID_SOCKET)
            EXPECT_EQ(closesocket(s), 0);
}

TEST(Winsock, SendingToAPeerThatIsGoneFailsWithoutKillingTheProcess) {
    Winsock w;
    SOCKET server;
    sockaddr_in target;
    SOCKET client = ConnectedClient(&server, &target);
    closesocket(accept(server, nullptr, nullptr));
    int result = 0;
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
        result = send(client, "data", 4, 0);
        Sleep(5);
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    const int error = WSAGetLastError();
    EXPECT_TRUE(error == WSAECONNRESET || error == WSAECONNABORTED) << error;
    closesocket(client);
    closesocket(server);
}

TEST(Winsock, ANonBlockingSocketDoesNotWait) {
    Winsock w;
    u_short port = 0;
    SOCKET server = Listening(&port);
    u_long on = 1;
    EXPECT_EQ(ioctlsocket(server, FIONBIO, &on), 0);
    EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(ioctlsocket(server, 0x1234, &on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    closesocket(server);
}

TEST(Winsock, OptionsThatExistAreSetAndOthersRefused) {
    Winsock w;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    BOOL on = TRUE;
    const char* value = reinterpret_cast<const char*>(&on);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, value, sizeof on), 0);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, value, sizeof on), 0);
    EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, value, sizeof on), 0);
    LINGER linger = {1, 2};
    EXPECT_EQ(
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger),
        0);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, value, sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    closesocket(s);
}

TEST(Winsock, OnlySocketsOfTheProcessAreClosed) {
    w32test::TestMachine m;
    Winsock w;
    // A host descriptor that is no socket of ours must survive closesocket.
    int file = open(m.Prefix().c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    EXPECT_EQ(closesocket(static_cast<SOCKET>(file)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_NE(fcntl(file, F_GETFD), -1);
    close(file);
    EXPECT_EQ(socket(7, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST(Winsock, TheLastCleanupClosesTheSocketsLeftOpen) {
    u_short port = 0;
    SOCKET server;
    {
        Winsock w;
        server = Listening(&port);
    }
    Winsock again;
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(port);
    EXPECT_EQ(connect(client, Generic(target), sizeof target), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    if (server != client) {
        EXPECT_EQ(closesocket(server), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    }
    closesocket(client);
}

TEST(Winsock, AddressesAndByteOrders) {
    struct Case {
        const char* text;
        u_long address; // in host order
    } cases[] = {
        {"127.0.0.1", 0x7f000001}, {"10.1.2.3", 0x0a010203},        {"0.0.0.0", 0},
        {"10.258", 0x0a000102},    {"not an address", INADDR_NONE}, {"", INADDR_NONE},
    };
    for (const auto& c : cases) {
        const u_long got = inet_addr(c.text);
        EXPECT_EQ(got == INADDR_NONE ? got : ntohl(got), c.address) << c.text;
    }
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
    u_short port = htons(0x1234);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&port);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(ntohs(port), 0x1234);
    EXPECT_EQ(ntohl(htonl(0x01020304ul)), 0x01020304ul);
    EXPECT_EQ(sizeof(sockaddr_in), 16u);
}

TEST(Winsock, HostNamesResolve) {
    Winsock w;
    char name[256] = {};
    ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
    // The machine's name: the host's, in the NetBIOS form (first label, upper case, 15 at most).
    std::string expected = w32test::ReadHostFile("/proc/sys/kernel/hostname");
    expected = expected.substr(0, std::min(expected.find_first_of(".\n"), size_t(15)));
    for (auto& c : expected)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(name), expected);
    char tiny[1];
    EXPECT_EQ(gethostname(tiny, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    for (const char* host : {"localhost", "127.0.0.1"}) {
        hostent* e = gethostbyname(host);
        ASSERT_NE(e, nullptr) << host;
        EXPECT_EQ(e->h_addrtype, AF_INET);
        EXPECT_EQ(e->h_length, 4);
        ASSERT_NE(e->h_addr_list[0], nullptr);
        EXPECT_STREQ(inet_ntoa(*reinterpret_cast<in_addr*>(e->h_addr)), "127.0.0.1");
        EXPECT_EQ(e->h_aliases[0], nullptr);
    }
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(Winsock, IsReachedByLibraryNameAsTheProgramsDo) {
    w32test::TestMachine m;
    typedef int(WINAPI * Startup)(WORD, WSADATA*);
    typedef int(WINAPI * Cleanup)();
    typedef SOCKET(WINAPI * NewSocket)(int, int, int);
    typedef int(WINAPI * Connect)(SOCKET, const sockaddr*, int);
    auto get = [](HMODULE dll, const char* name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(dll, name));
    };
    for (const char* name : {"WSOCK32.DLL", "WS2_32.DLL"}) {
        HMODULE dll = LoadLibraryA(name);
        ASSERT_NE(dll, nullptr);
        auto startup = reinterpret_cast<Startup>(get(dll, "WSAStartup"));
        auto cleanup = reinterpret_cast<Cleanup>(get(dll, "WSACleanup"));
        auto newSocket = reinterpret_cast<NewSocket>(get(dll, "socket"));
        auto connectTo = reinterpret_cast<Connect>(get(dll, "connect"));
        ASSERT_TRUE(startup && cleanup && newSocket && connectTo);
        WSADATA d;
        EXPECT_EQ(startup(0x0101, &d), 0);
        u_short port = 0;
        SOCKET server = Listening(&port);
        SOCKET s = newSocket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = Loopback(port);
        EXPECT_EQ(connectTo(s, Generic(target), 16), 0) << name;
        EXPECT_EQ(cleanup(), 0);
        EXPECT_EQ(closesocket(server), SOCKET_ERROR) << "cleanup closed every socket";
        FreeLibrary(dll);
    }
}
