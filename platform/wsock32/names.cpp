// Addresses, byte orders and host names of Winsock.
//
// The machine's own host name is its computer name (host/accounts.h); a lookup of that name, in
// any letter case, answers with the addresses of the host it runs on, or 127.0.0.1 when the host
// cannot name its own, so that a program may bind to what its own name gives. A machine with a
// network of its own (host/machinenetwork.h) has only its loopback there: 127.0.0.1.
#include "wsock.h"

#include "hostsockets.h"

#include "../host/accounts.h"
#include "../host/machine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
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

// The host's own addresses for the machine's name; 127.0.0.1 when the host has none to give.
hostent* OwnEntry(HostEntry& e) {
    std::string hostName;
    e.name = host::accounts::ComputerName();
    std::string canonical;
    if (host::Machine().ownNetwork || hostsock::HostName(&hostName) != 0 ||
        hostsock::LookupIpv4(hostName, &canonical, &e.addresses) != hostsock::Lookup::Found ||
        e.addresses.empty())
        e.addresses = {static_cast<uint32_t>(htonl(INADDR_LOOPBACK))};
    return Fill(e);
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
    const std::string own = host::accounts::ComputerName();
    if (!name || length < 0 || own.size() + 1 > static_cast<size_t>(length))
        return wsock::Fail(WSAEFAULT);
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

struct hostent* PASCAL gethostbyname(const char* name) {
    if (!wsock::Started())
        return nullptr;
    static thread_local HostEntry entry;
    std::string wanted = name ? name : "";
    if (wanted.empty() || strcasecmp(wanted.c_str(), host::accounts::ComputerName().c_str()) == 0)
        return OwnEntry(entry);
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
