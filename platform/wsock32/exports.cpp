// Export tables of WSOCK32 and WS2_32, which offer the same functions here.
#include "../kernel32/builtin.h"

#include <winsock.h>

namespace k32 {
namespace {

ExportTable SocketExports() {
    return {
        W32_EXPORT(WSAStartup),
        W32_EXPORT(WSACleanup),
        W32_EXPORT(WSAGetLastError),
        W32_EXPORT(WSASetLastError),
        W32_EXPORT(socket),
        W32_EXPORT(closesocket),
        W32_EXPORT(bind),
        W32_EXPORT(connect),
        W32_EXPORT(listen),
        W32_EXPORT(accept),
        W32_EXPORT(send),
        W32_EXPORT(recv),
        W32_EXPORT(shutdown),
        W32_EXPORT(setsockopt),
        W32_EXPORT(getsockname),
        W32_EXPORT(ioctlsocket),
        W32_EXPORT(inet_addr),
        W32_EXPORT(inet_ntoa),
        W32_EXPORT(htons),
        W32_EXPORT(ntohs),
        W32_EXPORT(htonl),
        W32_EXPORT(ntohl),
        W32_EXPORT(gethostbyname),
        // An overload from the host's headers may share the name.
        Export{"gethostname",
               W32_EXPORT_ADDRESS(static_cast<int(PASCAL*)(char*, int)>(&gethostname))},
    };
}

} // namespace

const ExportTable& Wsock32Exports() {
    static const ExportTable table = SocketExports();
    return table;
}

const ExportTable& Ws2_32Exports() {
    return Wsock32Exports();
}

} // namespace k32
