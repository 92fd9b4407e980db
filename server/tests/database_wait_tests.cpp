// The database port probe and the wait for it, on real sockets and a fast clock.
#include "Database.h"

#include "ServerSettings.h"
#include "testmachine.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

const char* const socketLibraryName = "WSOCK32.DLL";

namespace {

// A listening socket on 127.0.0.1 at a free port of the host's choosing.
struct Listener {
    int fd = -1;
    DWORD port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 8);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

DWORD ClosedPort() {
    Listener l;
    return l.port; // closed again when l goes
}

void SetPort(DWORD port) {
    HKEY key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                    &key, nullptr);
    RegSetValueExA(key, "SQLServerPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(key);
}

} // namespace

TEST(ProbeLocalPort, AnswersWhetherSomethingListens) {
    w32test::TestMachine machine;
    Listener listener;
    EXPECT_TRUE(ProbeLocalPort(listener.port));
    EXPECT_FALSE(ProbeLocalPort(ClosedPort()));
    EXPECT_TRUE(ProbeLocalPort(listener.port + 0x10000)); // only the low 16 bits count
}

TEST(ProbeLocalPort, AMissingSocketsLibraryOrFunctionCountsAsSuccess) {
    for (const char* lack : {"missing = WSOCK32.DLL\n", "missing = WSOCK32.DLL!connect\n"}) {
        w32test::TestMachine machine(lack);
        EXPECT_TRUE(ProbeLocalPort(ClosedPort())) << lack;
    }
}

TEST(WaitForDatabase, GivesUpAfterThirtySecondsOfMachineTime) {
    w32test::TestMachine machine("clock = 20\n"); // room for a loaded host in the bounds
    SetPort(ClosedPort());
    DWORD start = GetTickCount();
    auto realStart = std::chrono::steady_clock::now();
    WaitForDatabase();
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 30000u);
    EXPECT_LT(waited, 33000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST(WaitForDatabase, EndsAtTheFirstProbeAfterThePortOpens) {
    w32test::TestMachine machine("clock = 20\n"); // room for a loaded host in the bounds
    DWORD port = ClosedPort();
    SetPort(port);
    DWORD start = GetTickCount();
    std::thread opener([port] {
        Sleep(10000);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 8);
        Sleep(25000);
        close(fd);
    });
    WaitForDatabase();
    DWORD waited = GetTickCount() - start;
    opener.join();
    EXPECT_GE(waited, 10000u);
    EXPECT_LT(waited, 12500u);
}
