// Test support: ports held by real listening sockets of the machine, and runs of free ports
// to hold them in.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winsock.h>

#include <random>
#include <vector>

namespace installertest {

class HeldPorts {
  public:
    HeldPorts() {
        WSADATA data;
        started_ = WSAStartup(0x0101, &data) == 0;
    }
    ~HeldPorts() {
        for (SOCKET s : sockets_)
            closesocket(s);
        if (started_)
            WSACleanup();
    }
    HeldPorts(const HeldPorts&) = delete;
    HeldPorts& operator=(const HeldPorts&) = delete;

    // A socket listening on the port of every address; false when the port cannot be had.
    bool Hold(int port) {
        SOCKET s = Bound(port);
        if (s == INVALID_SOCKET)
            return false;
        if (listen(s, 1) != 0) {
            closesocket(s);
            return false;
        }
        sockets_.push_back(s);
        return true;
    }

    // The first of count consecutive ports that are all free now, away from the ports the
    // host hands out to its own connections; 0 when none was found.
    int FreeRun(int count) {
        std::mt19937 random{std::random_device{}()};
        std::uniform_int_distribution<int> base(20000, 29000);
        for (int attempt = 0; attempt < 50; ++attempt) {
            const int first = base(random);
            bool free = true;
            for (int port = first; free && port < first + count; ++port) {
                SOCKET s = Bound(port);
                free = s != INVALID_SOCKET;
                if (free)
                    closesocket(s);
            }
            if (free)
                return first;
        }
        ADD_FAILURE() << "no run of " << count << " free ports";
        return 0;
    }

  private:
    static SOCKET Bound(int port) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        if (s == INVALID_SOCKET)
            return s;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            closesocket(s);
            return INVALID_SOCKET;
        }
        return s;
    }

    bool started_ = false;
    std::vector<SOCKET> sockets_;
};

} // namespace installertest
