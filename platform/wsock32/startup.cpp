// WSAStartup and WSACleanup, and the sockets that belong to a started library.
//
// Windows ends every socket of the process at the last WSACleanup; callers
// rely on that (one call ends a probe's socket), so the process's sockets are
// kept here and closed with the library.
#include "wsock.h"

#include "hostsockets.h"

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace wsock {
namespace {

const WORD kHighestVersion = MAKEWORD(2, 2);

std::mutex stateLock;
unsigned startups = 0;
std::set<int> openSockets;

} // namespace

bool Started() {
    std::lock_guard<std::mutex> guard(stateLock);
    if (startups == 0)
        SetLastError(WSANOTINITIALISED);
    return startups > 0;
}

bool Descriptor(SOCKET s, int* fd) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (startups == 0) {
        SetLastError(WSANOTINITIALISED);
        return false;
    }
    if (s > static_cast<SOCKET>(INT32_MAX) || !openSockets.count(static_cast<int>(s))) {
        SetLastError(WSAENOTSOCK);
        return false;
    }
    *fd = static_cast<int>(s);
    return true;
}

bool Remember(int fd) {
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (startups > 0) {
            openSockets.insert(fd);
            return true;
        }
    }
    hostsock::Close(fd);
    SetLastError(WSANOTINITIALISED);
    return false;
}

bool Forget(SOCKET s) {
    std::lock_guard<std::mutex> guard(stateLock);
    return s <= static_cast<SOCKET>(INT32_MAX) && openSockets.erase(static_cast<int>(s)) > 0;
}

} // namespace wsock

extern "C" int PASCAL WSAStartup(WORD wanted, LPWSADATA data) {
    if (!data)
        return WSAEFAULT;
    if (LOBYTE(wanted) < 1)
        return WSAVERNOTSUPPORTED;
    const bool above = LOBYTE(wanted) > 2 || (LOBYTE(wanted) == 2 && HIBYTE(wanted) > 2);
    std::memset(data, 0, sizeof *data);
    data->wVersion = above ? wsock::kHighestVersion : wanted;
    data->wHighVersion = wsock::kHighestVersion;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 32767;
    data->iMaxUdpDg = 65467;
    std::lock_guard<std::mutex> guard(wsock::stateLock);
    ++wsock::startups;
    return 0;
}

extern "C" int PASCAL WSACleanup(void) {
    std::vector<int> toClose;
    {
        std::lock_guard<std::mutex> guard(wsock::stateLock);
        if (wsock::startups == 0) {
            SetLastError(WSANOTINITIALISED);
            return SOCKET_ERROR;
        }
        if (--wsock::startups == 0) {
            toClose.assign(wsock::openSockets.begin(), wsock::openSockets.end());
            wsock::openSockets.clear();
        }
    }
    for (int fd : toClose)
        hostsock::Close(fd);
    return 0;
}

extern "C" int PASCAL WSAGetLastError(void) {
    return static_cast<int>(GetLastError());
}
extern "C" void PASCAL WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}
