// Winsock on a machine with its own network: the machine's own name gives its loopback, and a
// socket that the test binds there is on the machine's network, where its processes reach it.
#include <windows.h>
#include <winsock.h>

#include "testmachine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<u_long> AddressesOf(const char* name) {
    std::vector<u_long> addresses;
    hostent* entry = gethostbyname(name);
    for (int i = 0; entry && entry->h_addr_list[i]; ++i) {
        in_addr address; // four bytes, where u_long may have eight
        std::memcpy(&address, entry->h_addr_list[i], sizeof address);
        addresses.push_back(address.s_addr);
    }
    return addresses;
}

sockaddr_in DatabasePort(u_long address) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(3306);
    a.sin_addr.s_addr = address;
    return a;
}

// A process of the machine (on its network from its start): 0 when 127.0.0.1:3306 answers.
W32_CHILD_ROLE(KnockOnTheDatabasePort) {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = DatabasePort(inet_addr("127.0.0.1"));
    return connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : 1;
}

// Whatever the host's name resolves to, the machine has only 127.0.0.1; a program that binds to
// its own name's address, as a port's probe does, gets its own network's loopback.
TEST(OwnNetworkWinsock, TheMachinesOwnNameGivesItsLoopback) {
    w32test::TestMachine machine("network = own\n");
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    char name[256] = "";
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    const std::vector<u_long> addresses = AddressesOf(name);
    ASSERT_EQ(addresses, std::vector<u_long>{inet_addr("127.0.0.1")}) << name;

    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = DatabasePort(addresses[0]);
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
    EXPECT_EQ(listen(s, 1), 0);
    EXPECT_EQ(w32test::RunChild("KnockOnTheDatabasePort"), 0) << "a process of the machine";
    closesocket(s);
    WSACleanup();
}

} // namespace
