// The client's and the server's part of an NTLM handshake.
#include "ntlm_session.h"

#include <cstring>

namespace ntlm {
namespace {

// The NTLMv2 blob's fixed part: version, reserved, time, client challenge, reserved.
constexpr size_t kBlobHeaderSize = 28;
// A proof of 16 bytes and the fixed part make 44. An NTLMv1 response has 24 bytes and so falls
// short, and Verify may slice up to this length without further checks.
constexpr size_t kMinimumNtlmV2Response = 16 + kBlobHeaderSize;
// How far the time an answer was signed with may lie from the server's clock, as Windows
// allows: 36 hours, in 100 ns units. An older answer is a replay.
constexpr uint64_t kMaxClockSkew = 36ull * 3600 * 10000000;

// What a server grants of the flags a client offers, besides the ones it always sets.
constexpr uint32_t kServerGrantable = kNegotiateUnicode | kNegotiateOem | kRequestTarget |
                                      kNegotiateSign | kNegotiateSeal | kNegotiateAlwaysSign |
                                      kNegotiateExtendedSessionSecurity | kNegotiateVersion |
                                      kNegotiate128 | kNegotiateKeyExchange | kNegotiate56;

// Joins the three messages for the MIC; both sides have to pass them in the order they were sent.
Bytes Concatenate(const Bytes& a, const Bytes& b, const Bytes& c) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes LittleEndian(uint64_t value, int size) {
    Bytes out;
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// Goes from the last byte to the first, so {0x02, 0x01} gives 0x0102. Callers pass 4 or 8 bytes,
// which fit the result.
uint64_t ReadLittleEndian(const Bytes& bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The pairs the client signs in its blob: the server's, with the MIC flag when it sends one.
std::vector<AvPair> ClientAvPairs(std::vector<AvPair> pairs, bool withMic) {
    if (!withMic)
        return pairs;
    for (AvPair& pair : pairs) {
        if (pair.id == kAvFlags && pair.value.size() == 4) {
            // The server's other flag bits are kept: a value of 1 becomes 3.
            pair.value = LittleEndian(ReadLittleEndian(pair.value) | kAvFlagMicPresent, 4);
            return pairs;
        }
    }
    pairs.push_back({kAvFlags, LittleEndian(kAvFlagMicPresent, 4)});
    return pairs;
}

// Client and server each derive this from the response key and the proof, so it never travels
// itself.
Key16 SessionBaseKey(const Key16& responseKey, const Key16& proof) {
    return HmacMd5(responseKey, Bytes(proof.begin(), proof.end()));
}

} // namespace

ClientSession::ClientSession(ClientIdentity identity, Environment environment)
    : identity_(std::move(identity)), environment_(std::move(environment)) {}

Bytes ClientSession::Negotiate() {
    // Kept because the MIC covers these exact bytes; Negotiate therefore has to run before
    // Authenticate.
    negotiate_ = EncodeNegotiate({kClientFlags});
    return negotiate_;
}

// Parses the challenge, signs a blob made from its pairs, and seals the finished message with the
// MIC last. An error returns before *out is touched.
LONG ClientSession::Authenticate(const Bytes& challengeBytes, Bytes* out) {
    const auto challenge = ParseChallenge(challengeBytes);
    if (!challenge)
        return SEC_E_INVALID_TOKEN;
    const auto serverPairs = ParseAvPairs(challenge->targetInfo);
    if (!serverPairs)
        return SEC_E_INVALID_TOKEN;

    // With the server's time in the target information the client answers with that time,
    // leaves the LM response empty and binds the messages with a MIC, as current Windows does.
    const AvPair* stamp = FindAvPair(*serverPairs, kAvTimestamp);
    // A stamp of any other length counts as none, and the local clock is used.
    const bool withMic = stamp && stamp->value.size() == 8;
    const uint64_t time = withMic ? ReadLittleEndian(stamp->value) : environment_.fileTime();

    Challenge8 clientChallenge{};
    environment_.random(clientChallenge.data(), clientChallenge.size());
    // The blob signed here is sent unchanged behind the proof, since the server hashes the bytes
    // it receives.
    const Bytes blob =
        NtlmV2Blob(time, clientChallenge, EncodeAvPairs(ClientAvPairs(*serverPairs, withMic)));
    const Key16 responseKey = NtOwfV2(identity_.ntHash, identity_.user, identity_.domain);
    const Key16 proof = NtProofStr(responseKey, challenge->serverChallenge, blob);

    AuthenticateMessage message;
    // Keeps what the server granted of the client's offer, and echoes the server's target flags,
    // which the client never offers.
    message.flags = challenge->flags &
                    (kClientFlags | kNegotiateTargetInfo | kTargetTypeServer | kTargetTypeDomain);
    message.lmResponse =
        withMic ? Bytes(24, 0)
                : LmV2Response(responseKey, challenge->serverChallenge, clientChallenge);
    message.ntResponse.assign(proof.begin(), proof.end());
    message.ntResponse.insert(message.ntResponse.end(), blob.begin(), blob.end());
    message.domain = identity_.domain;
    message.user = identity_.user;
    message.workstation = environment_.computerName;

    const Key16 baseKey = SessionBaseKey(responseKey, proof);
    // Without key exchange the base key itself keys the MIC. With it, a random key does, and
    // travels encrypted under the base key.
    Key16 exportedKey = baseKey;
    if (message.flags & kNegotiateKeyExchange) {
        environment_.random(exportedKey.data(), exportedKey.size());
        const Key16 encrypted = Rc4(baseKey, exportedKey);
        message.encryptedSessionKey.assign(encrypted.begin(), encrypted.end());
    }
    *out = EncodeAuthenticate(message);
    if (withMic) {
        // Computed while the MIC field still holds zeros, and only then stored there. The server
        // zeroes the field again to get the same input.
        const Key16 mic = HmacMd5(exportedKey, Concatenate(negotiate_, challengeBytes, *out));
        std::memcpy(out->data() + kMicOffset, mic.data(), mic.size());
    }
    return SEC_E_OK;
}

ServerSession::ServerSession(Environment environment) : environment_(std::move(environment)) {}

// Returns a positive status on success, so callers have to test for a negative one rather than for
// SEC_E_OK.
LONG ServerSession::Challenge(const Bytes& negotiateBytes, Bytes* out) {
    const auto negotiate = ParseNegotiate(negotiateBytes);
    if (!negotiate)
        return SEC_E_INVALID_TOKEN;
    ChallengeMessage message;
    // NTLM and target information are set whether or not the client offered them; other offered
    // flags pass only through the mask.
    message.flags = (negotiate->flags & kServerGrantable) | kNegotiateNtlm | kNegotiateTargetInfo |
                    kTargetTypeServer;
    // One character set: Unicode when the client can read it.
    if (message.flags & kNegotiateUnicode)
        message.flags &= ~kNegotiateOem;
    // Kept in the session because Verify recomputes the proof from it; Challenge has to run first.
    environment_.random(serverChallenge_.data(), serverChallenge_.size());
    message.serverChallenge = serverChallenge_;
    // A workstation is its own domain: both NetBIOS names are the computer's.
    const std::string& name = environment_.computerName;
    message.targetName = name;
    message.targetInfo = EncodeAvPairs({
        {kAvNbDomainName, Utf16le(name)},
        {kAvNbComputerName, Utf16le(name)},
        {kAvDnsDomainName, Utf16le(Lower(name))},
        {kAvDnsComputerName, Utf16le(Lower(name))},
        {kAvTimestamp, LittleEndian(environment_.fileTime(), 8)},
    });
    // Both messages are kept as raw bytes for the MIC. Parsing keeps only the flags of a NEGOTIATE
    // message, so it could not be rebuilt from the parsed form.
    negotiate_ = negotiateBytes;
    challenge_ = EncodeChallenge(message);
    *out = challenge_;
    return SEC_I_CONTINUE_NEEDED;
}

// Runs from cheap checks to the proof, and only then reads the time and the pairs, which the proof
// covers. The user is recorded after the last check, so a failure leaves User() as it was.
LONG ServerSession::Verify(const Bytes& authenticateBytes) {
    const auto message = ParseAuthenticate(authenticateBytes);
    if (!message)
        return SEC_E_INVALID_TOKEN;
    // Only NTLMv2 proves a password here; an anonymous or NTLMv1 answer is refused.
    if (message->ntResponse.size() < kMinimumNtlmV2Response || !IsLocalDomain(message->domain))
        return SEC_E_LOGON_DENIED;
    // An unknown user gets the same status as a wrong password.
    const auto ntHash = environment_.findAccount(message->user);
    if (!ntHash)
        return SEC_E_LOGON_DENIED;

    const Bytes blob(message->ntResponse.begin() + 16, message->ntResponse.end());
    // Uses the domain as it came, even when empty or ".", because the client hashed that same
    // text.
    const Key16 responseKey = NtOwfV2(*ntHash, message->user, message->domain);
    const Key16 proof = NtProofStr(responseKey, serverChallenge_, blob);
    if (!SameKey(proof.data(), message->ntResponse.data(), proof.size()))
        return SEC_E_LOGON_DENIED;

    // Bytes 8 to 15 of the blob hold the time; the minimum length checked above guarantees them.
    const uint64_t signedAt = ReadLittleEndian(Bytes(blob.begin() + 8, blob.begin() + 16));
    const uint64_t now = environment_.fileTime();
    // The smaller value is taken from the larger, as an unsigned difference would wrap when the
    // client's clock is ahead.
    if ((now > signedAt ? now - signedAt : signedAt - now) > kMaxClockSkew)
        return SEC_E_LOGON_DENIED;
    const auto pairs = ParseAvPairs(Bytes(blob.begin() + kBlobHeaderSize, blob.end()));
    if (!pairs)
        return SEC_E_INVALID_TOKEN;
    const AvPair* flags = FindAvPair(*pairs, kAvFlags);
    // The flag lies inside the signed blob, so it cannot be removed on the way without spoiling
    // the proof.
    const bool micPromised =
        flags && flags->value.size() == 4 && (ReadLittleEndian(flags->value) & kAvFlagMicPresent);
    if (micPromised && !MicMatches(authenticateBytes, *message, SessionBaseKey(responseKey, proof)))
        return SEC_E_LOGON_DENIED;
    user_ = message->user;
    return SEC_E_OK;
}

// An empty name and "." both mean this machine; its own name matches in any case.
bool ServerSession::IsLocalDomain(const std::string& domain) const {
    return domain.empty() || domain == "." ||
           UpperAnsi(domain) == UpperAnsi(environment_.computerName);
}

bool ServerSession::MicMatches(const Bytes& authenticate, const AuthenticateMessage& message,
                               const Key16& sessionBaseKey) const {
    // The MIC was promised, so a message without room for one fails.
    if (!message.hasMic)
        return false;
    Key16 exportedKey = sessionBaseKey;
    if ((message.flags & kNegotiateKeyExchange) && message.encryptedSessionKey.size() == 16) {
        Key16 encrypted{};
        std::memcpy(encrypted.data(), message.encryptedSessionKey.data(), encrypted.size());
        // The second run of RC4 undoes the client's and yields the random key it drew.
        exportedKey = Rc4(sessionBaseKey, encrypted);
    }
    // Works on a copy with the MIC zeroed, which is how the message looked when the client
    // computed it. hasMic guarantees that the field lies within the bytes.
    Bytes unsigned_ = authenticate;
    std::memset(unsigned_.data() + kMicOffset, 0, message.mic.size());
    const Key16 mic = HmacMd5(exportedKey, Concatenate(negotiate_, challenge_, unsigned_));
    return SameKey(mic.data(), message.mic.data(), mic.size());
}

} // namespace ntlm
