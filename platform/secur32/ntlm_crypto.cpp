// The one-way functions, responses and keys of NTLM version 2.
#include "ntlm_crypto.h"

#include "../host/crypto.h"
#include "../rc/codepage.h"

namespace ntlm {

// Builds the byte strings and keyed hashes of an NTLMv2 handshake. Both sides run the same chain:
// NtOwfV2 turns the NT hash, user and domain into a response key, and NtProofStr signs the
// server's challenge and the blob with it. The proofs match only when both sides feed identical
// bytes in the same order, so a change of layout here has to suit both. No state is kept between
// calls.
Bytes Utf16le(const std::string& ansi) {
    const std::u16string wide = w32rc::AnsiToUtf16(ansi);
    Bytes out;
    out.reserve(wide.size() * 2);
    for (char16_t unit : wide) {
        out.push_back(static_cast<uint8_t>(unit & 0xff));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return out;
}

std::string AnsiFromUtf16le(const uint8_t* data, size_t size) {
    std::u16string wide;
    // An odd last byte is dropped: 5 bytes give two units.
    for (size_t i = 0; i + 1 < size; i += 2)
        wide.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    return w32rc::Utf16ToAnsi(wide.data(), wide.size());
}

std::string UpperAnsi(const std::string& ansi) {
    std::string out = ansi;
    for (char& c : out) {
        // Where char is signed, 0xE9 would be negative and miss the range below; as unsigned it
        // becomes 0xC9.
        const auto b = static_cast<unsigned char>(c);
        // Latin-1 small letters sit 0x20 above their capitals, as ASCII's do; 0xF7 is the
        // division sign and 0xFF's capital lies outside the code page.
        if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
            c = static_cast<char>(b - 0x20);
    }
    return out;
}

Key16 HmacMd5(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size) {
    return host::crypto::HmacMd5(key, keySize, data, size);
}

Key16 HmacMd5(const Key16& key, const Bytes& data) {
    return HmacMd5(key.data(), key.size(), data.data(), data.size());
}

Key16 NtOwfV2(const Key16& ntHash, const std::string& user, const std::string& domain) {
    // Only the user is upper-cased. The domain is hashed as spelled, so the server has to use the
    // spelling the client sent.
    Bytes text = Utf16le(UpperAnsi(user));
    const Bytes domainText = Utf16le(domain);
    text.insert(text.end(), domainText.begin(), domainText.end());
    return HmacMd5(ntHash, text);
}

Bytes NtlmV2Blob(uint64_t fileTime, const Challenge8& clientChallenge, const Bytes& avPairs) {
    // These 8 bytes, the time, the challenge and 4 zeros put the pairs at offset 28, where Verify
    // looks for them.
    Bytes blob = {1, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        blob.push_back(static_cast<uint8_t>(fileTime >> (8 * i)));
    blob.insert(blob.end(), clientChallenge.begin(), clientChallenge.end());
    blob.insert(blob.end(), 4, 0);
    blob.insert(blob.end(), avPairs.begin(), avPairs.end());
    blob.insert(blob.end(), 4, 0);
    return blob;
}

Key16 NtProofStr(const Key16& responseKey, const Challenge8& serverChallenge, const Bytes& blob) {
    Bytes data(serverChallenge.begin(), serverChallenge.end());
    data.insert(data.end(), blob.begin(), blob.end());
    return HmacMd5(responseKey, data);
}

Bytes LmV2Response(const Key16& responseKey, const Challenge8& serverChallenge,
                   const Challenge8& clientChallenge) {
    Bytes data(serverChallenge.begin(), serverChallenge.end());
    data.insert(data.end(), clientChallenge.begin(), clientChallenge.end());
    const Key16 mac = HmacMd5(responseKey, data);
    // 16 bytes of MAC and 8 of challenge make 24.
    Bytes response(mac.begin(), mac.end());
    response.insert(response.end(), clientChallenge.begin(), clientChallenge.end());
    return response;
}

// RC4 is its own inverse: the client encrypts the session key with this call and the server
// recovers it with the same one.
Key16 Rc4(const Key16& key, const Key16& data) {
    Key16 out{};
    host::crypto::Rc4(key.data(), key.size(), data.data(), out.data(), data.size());
    return out;
}

bool SameKey(const uint8_t* a, const uint8_t* b, size_t size) {
    uint8_t difference = 0;
    for (size_t i = 0; i < size; ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

} // namespace ntlm
