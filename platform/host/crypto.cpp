// nettle's MD4, HMAC-MD5 and RC4, through the library opened on first use (see crypto.h).
#include "crypto.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <nettle/arcfour.h>
#include <nettle/hmac.h>
#include <nettle/md4.h>

namespace host::crypto {
namespace {

// The library the headers above describe (nettle 3's ABI).
const char* const kNettle = "libnettle.so.8";

struct Nettle {
    decltype(&nettle_md4_init) md4Init;
    decltype(&nettle_md4_update) md4Update;
    decltype(&nettle_md4_digest) md4Digest;
    decltype(&nettle_hmac_md5_set_key) hmacMd5SetKey;
    decltype(&nettle_hmac_md5_update) hmacMd5Update;
    decltype(&nettle_hmac_md5_digest) hmacMd5Digest;
    decltype(&nettle_arcfour_set_key) arcfourSetKey;
    decltype(&nettle_arcfour_crypt) arcfourCrypt;
};

// A process without the library could not have started while it was linked in; now it stops
// at the first use, as loudly.
[[noreturn]] void Unavailable(const char* what) {
    const char* reason = dlerror();
    std::fprintf(stderr, "w32: %s: %s\n", what, reason ? reason : "not found");
    std::abort();
}

template <typename Function> void Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        Unavailable(name);
}

Nettle Open() {
    void* library = dlopen(kNettle, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        Unavailable(kNettle);
    Nettle n{};
    Bind(library, "nettle_md4_init", n.md4Init);
    Bind(library, "nettle_md4_update", n.md4Update);
    Bind(library, "nettle_md4_digest", n.md4Digest);
    Bind(library, "nettle_hmac_md5_set_key", n.hmacMd5SetKey);
    Bind(library, "nettle_hmac_md5_update", n.hmacMd5Update);
    Bind(library, "nettle_hmac_md5_digest", n.hmacMd5Digest);
    Bind(library, "nettle_arcfour_set_key", n.arcfourSetKey);
    Bind(library, "nettle_arcfour_crypt", n.arcfourCrypt);
    return n;
}

const Nettle& Library() {
    static const Nettle nettle = Open(); // never closed: its functions stay in use
    return nettle;
}

} // namespace

Digest16 Md4(const uint8_t* data, size_t size) {
    const Nettle& n = Library();
    md4_ctx context;
    n.md4Init(&context);
    n.md4Update(&context, size, data);
    Digest16 digest{};
    n.md4Digest(&context, digest.size(), digest.data());
    return digest;
}

Digest16 HmacMd5(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size) {
    const Nettle& n = Library();
    hmac_md5_ctx context;
    n.hmacMd5SetKey(&context, keySize, key);
    n.hmacMd5Update(&context, size, data);
    Digest16 digest{};
    n.hmacMd5Digest(&context, digest.size(), digest.data());
    return digest;
}

void Rc4(const uint8_t* key, size_t keySize, const uint8_t* in, uint8_t* out, size_t size) {
    const Nettle& n = Library();
    arcfour_ctx context;
    n.arcfourSetKey(&context, keySize, key);
    n.arcfourCrypt(&context, size, out, in);
}

} // namespace host::crypto
