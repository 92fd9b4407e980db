// The one-way functions, responses and keys of NTLM version 2 (HMAC-MD5 and RC4 from nettle).
//
// Everything here starts from the account's NT hash (MD4 of the UTF-16LE password, which the
// account database and the client's credentials keep), so no function of this file ever sees
// a password.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ntlm {

using Bytes = std::vector<uint8_t>;
using Key16 = std::array<uint8_t, 16>;
using Challenge8 = std::array<uint8_t, 8>;

// ANSI text (the system code page) as UTF-16LE bytes, and back.
Bytes Utf16le(const std::string& ansi);
std::string AnsiFromUtf16le(const uint8_t* data, size_t size);
// The text upper-cased as Windows does for the user name in NTOWFv2 (ASCII and Latin-1).
std::string UpperAnsi(const std::string& ansi);

Key16 HmacMd5(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size);
Key16 HmacMd5(const Key16& key, const Bytes& data);

// NTOWFv2: HMAC-MD5 keyed by the NT hash over UPPER(user) + domain in UTF-16LE.
Key16 NtOwfV2(const Key16& ntHash, const std::string& user, const std::string& domain);

// The NTLMv2 client challenge ("temp"): version 1.1, the time in 100 ns units since 1601,
// the client's challenge and the AV pairs, each padded as the protocol lays them out.
Bytes NtlmV2Blob(uint64_t fileTime, const Challenge8& clientChallenge, const Bytes& avPairs);

// NTProofStr: HMAC-MD5 keyed by NTOWFv2 over the server challenge and the blob.
Key16 NtProofStr(const Key16& responseKey, const Challenge8& serverChallenge, const Bytes& blob);

// The LMv2 response: HMAC-MD5 over both challenges, followed by the client's challenge.
Bytes LmV2Response(const Key16& responseKey, const Challenge8& serverChallenge,
                   const Challenge8& clientChallenge);

// RC4 of 16 bytes, as the random session key is sent under the key exchange key.
Key16 Rc4(const Key16& key, const Key16& data);

// True when both have the same bytes, in time that does not depend on where they differ.
bool SameKey(const uint8_t* a, const uint8_t* b, size_t size);

} // namespace ntlm
