// The machine's own name: gethostname, gethostbyname and GetComputerNameA agree, and the socket
// functions a program binds at run time are found by name in both Winsock libraries.
#include <windows.h>
#include <winsock.h>

#include "testmachine.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Winsock {
    Winsock() { EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0); }
    ~Winsock() { WSACleanup(); }
    WSADATA data;
};

std::string ComputerName() {
    char name[MAX_PATH];
    DWORD size = sizeof name;
    EXPECT_TRUE(GetComputerNameA(name, &size));
    EXPECT_EQ(size, std::string(name).size());
    return name;
}

TEST(OwnName, TheSocketFunctionsAreFoundByNameInBothLibraries) {
    for (const char* library : {"WSOCK32.DLL", "ws2_32.dll", "WS2_32"}) {
        HMODULE module = LoadLibraryA(library);
        ASSERT_NE(module, nullptr) << library;
        for (const char* name : {"WSAStartup", "WSACleanup", "gethostname", "gethostbyname",
                                 "htons", "socket", "bind", "closesocket"})
            EXPECT_NE(GetProcAddress(module, name), nullptr) << library << "!" << name;
    }
}

TEST(OwnName, TheComputerNameIsAnUpperCaseNetbiosNameWithWindowsSizes) {
    w32test::TestMachine machine;
    std::string name = ComputerName();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    for (char c : name)
        EXPECT_EQ(c, std::toupper(static_cast<unsigned char>(c))) << name;
    char small[2];
    DWORD size = sizeof small;
    EXPECT_FALSE(GetComputerNameA(small, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, name.size() + 1) << "the size needed, with the NUL";
}

TEST(OwnName, TheHostNameIsTheComputerNameAndLooksUpToAnAddressToBindTo) {
    w32test::TestMachine machine;
    Winsock winsock;
    char hostName[256] = {};
    ASSERT_EQ(gethostname(hostName, static_cast<int>(sizeof hostName)),
              0); // not the host's overload
    EXPECT_EQ(std::string(hostName), ComputerName());
    std::string lower = hostName;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& asked : {std::string(hostName), lower, std::string()}) {
        hostent* entry = gethostbyname(asked.c_str());
        ASSERT_NE(entry, nullptr) << asked;
        EXPECT_EQ(std::string(entry->h_name), hostName);
        ASSERT_EQ(entry->h_addrtype, AF_INET);
        ASSERT_NE(entry->h_addr_list[0], nullptr);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        std::memcpy(&address.sin_addr, entry->h_addr_list[0], 4);
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << "the machine's own address";
        closesocket(s);
    }
}

} // namespace
