// Addresses, byte orders and host names of Winsock.
#include "wsock.h"

#include "hostsockets.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The byte order functions swap on any host: network order is the bytes from the most significant.
template <class T> T NetworkOrder(T value) {
    unsigned char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * (sizeof(T) - 1 - i)));
    T out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

template <class T> T HostOrder(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof bytes);
    T out = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        out = static_cast<T>((out << 8) | bytes[i]);
    return out;
}

// Windows keeps one host entry per thread, valid until the thread's next lookup.
struct HostEntry {
    hostent entry{};
    std::string name;
    std::vector<uint32_t> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
};

hostent* Fill(HostEntry& e) {
    e.addressList.clear();
    for (auto& a : e.addresses)
        e.addressList.push_back(reinterpret_cast<char*>(&a));
    e.addressList.push_back(nullptr);
    e.entry.h_name = &e.name[0];
    e.entry.h_aliases = e.aliases;
    e.entry.h_addrtype = AF_INET;
    e.entry.h_length = 4;
    e.entry.h_addr_list = e.addressList.data();
    return &e.entry;
}

} // namespace

u_short PASCAL htons(u_short value) {
    return NetworkOrder<uint16_t>(value);
}
u_short PASCAL ntohs(u_short value) {
    return HostOrder<uint16_t>(value);
}
u_long PASCAL htonl(u_long value) {
    return NetworkOrder<uint32_t>(static_cast<uint32_t>(value));
}
u_long PASCAL ntohl(u_long value) {
    return HostOrder<uint32_t>(static_cast<uint32_t>(value));
}

u_long PASCAL inet_addr(const char* text) {
    uint32_t address = 0;
    return hostsock::ParseIpv4(text, &address) ? address : INADDR_NONE;
}

char* PASCAL inet_ntoa(struct in_addr in) {
    static thread_local char text[16];
    const auto& b = in.S_un.S_un_b;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
    return text;
}

int PASCAL gethostname(char* name, int length) {
    if (!wsock::Started())
        return SOCKET_ERROR;
    std::string host;
    if (int err = hostsock::HostName(&host))
        return wsock::FailFromErrno(err);
    if (!name || length < 0 || host.size() + 1 > static_cast<size_t>(length))
        return wsock::Fail(WSAEFAULT);
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

struct hostent* PASCAL gethostbyname(const char* name) {
    if (!wsock::Started())
        return nullptr;
    static thread_local HostEntry entry;
    std::string wanted = name ? name : "";
    if (wanted.empty() && hostsock::HostName(&wanted) != 0) {
        wsock::Fail(WSANO_RECOVERY);
        return nullptr;
    }
    switch (hostsock::LookupIpv4(wanted, &entry.name, &entry.addresses)) {
    case hostsock::Lookup::Found:
        return Fill(entry);
    case hostsock::Lookup::NotFound:
        wsock::Fail(WSAHOST_NOT_FOUND);
        break;
    case hostsock::Lookup::TryAgain:
        wsock::Fail(WSATRY_AGAIN);
        break;
    default:
        wsock::Fail(WSANO_RECOVERY);
        break;
    }
    return nullptr;
}
