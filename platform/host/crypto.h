// The digests and the cipher the platform takes from nettle, opened when one is first needed.
//
// The account database's NT hash is MD4, and NTLM's responses and session key are HMAC-MD5 and
// RC4. nettle is not linked into the library but opened by the first call here, so that the
// many processes that never log a user on nor authenticate do not load it at their start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host::crypto {

using Digest16 = std::array<uint8_t, 16>;

Digest16 Md4(const uint8_t* data, size_t size);
Digest16 HmacMd5(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size);
// RC4 of size bytes of in into out, under a key of keySize bytes.
void Rc4(const uint8_t* key, size_t keySize, const uint8_t* in, uint8_t* out, size_t size);

} // namespace host::crypto
