// Windows Sockets 1.1 (WSOCK32), the IPv4 subset of TCP and UDP that this system uses.
//
// The BSD names of these functions (socket, connect, gethostname, ...) are
// also functions of the host's C library. Ours carry the symbol names
// "w32_socket", "w32_connect", ..., so that neither takes the place of the
// other in a process that has both: the host's own libraries (the Java VM among
// them) keep calling the host's. They are C++ functions so that a host
// declaration of the same name that a standard header brings along is only an
// overload of ours; call gethostname with an int length, as its Windows form
// takes, and ours is the one called. select and fd_set are not provided: the
// host's standard headers already define fd_set and struct timeval with the
// host's layouts.
#pragma once
#include "windef.h"

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((u_long)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_BROADCAST ((u_long)0xffffffff)
#define INADDR_NONE 0xffffffff

#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define TCP_NODELAY 0x0001

#define SOMAXCONN 5
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define FIONREAD 0x4004667FL
#define FIONBIO 0x8004667EL

#ifndef WSABASEERR
#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETOOMANYREFS 10059L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAELOOP 10062L
#define WSAENAMETOOLONG 10063L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L
#endif

typedef struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
} IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
#define s_addr S_un.S_addr

typedef struct sockaddr {
    u_short sa_family;
    char sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

typedef struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
#define h_addr h_addr_list[0]

typedef struct linger {
    u_short l_onoff;
    u_short l_linger;
} LINGER, *PLINGER, *LPLINGER;

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

#ifdef __cplusplus
extern "C" {
#endif
int PASCAL WSAStartup(WORD wVersionRequired, LPWSADATA lpWSAData);
int PASCAL WSACleanup(void);
int PASCAL WSAGetLastError(void);
void PASCAL WSASetLastError(int iError);
int PASCAL closesocket(SOCKET s);
int PASCAL ioctlsocket(SOCKET s, long cmd, u_long* argp);
#ifdef __cplusplus
}
#endif

#define W32_WINSOCK_SYMBOL(name) __asm__("w32_" #name)

SOCKET PASCAL socket(int af, int type, int protocol) W32_WINSOCK_SYMBOL(socket);
int PASCAL bind(SOCKET s, const struct sockaddr* name, int namelen) W32_WINSOCK_SYMBOL(bind);
int PASCAL connect(SOCKET s, const struct sockaddr* name, int namelen) W32_WINSOCK_SYMBOL(connect);
int PASCAL listen(SOCKET s, int backlog) W32_WINSOCK_SYMBOL(listen);
SOCKET PASCAL accept(SOCKET s, struct sockaddr* addr, int* addrlen) W32_WINSOCK_SYMBOL(accept);
int PASCAL send(SOCKET s, const char* buf, int len, int flags) W32_WINSOCK_SYMBOL(send);
int PASCAL recv(SOCKET s, char* buf, int len, int flags) W32_WINSOCK_SYMBOL(recv);
int PASCAL shutdown(SOCKET s, int how) W32_WINSOCK_SYMBOL(shutdown);
int PASCAL setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
    W32_WINSOCK_SYMBOL(setsockopt);
int PASCAL getsockname(SOCKET s, struct sockaddr* name, int* namelen)
    W32_WINSOCK_SYMBOL(getsockname);
u_long PASCAL inet_addr(const char* cp) W32_WINSOCK_SYMBOL(inet_addr);
char* PASCAL inet_ntoa(struct in_addr in) W32_WINSOCK_SYMBOL(inet_ntoa);
u_short PASCAL htons(u_short hostshort) W32_WINSOCK_SYMBOL(htons);
u_short PASCAL ntohs(u_short netshort) W32_WINSOCK_SYMBOL(ntohs);
u_long PASCAL htonl(u_long hostlong) W32_WINSOCK_SYMBOL(htonl);
u_long PASCAL ntohl(u_long netlong) W32_WINSOCK_SYMBOL(ntohl);
int PASCAL gethostname(char* name, int namelen) W32_WINSOCK_SYMBOL(gethostname);
struct hostent* PASCAL gethostbyname(const char* name) W32_WINSOCK_SYMBOL(gethostbyname);
