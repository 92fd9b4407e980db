// The connection test on 127.0.0.1 with which a database service tells that its server is up.
#include "PortProbe.h"

#include <winsock2.h>

namespace dbservice {

bool LocalPortAnswers(DWORD port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0)
        return false;
    bool answered = false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        answered = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        closesocket(s);
    }
    WSACleanup();
    return answered;
}

} // namespace dbservice
