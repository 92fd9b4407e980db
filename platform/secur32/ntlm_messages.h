// The three NTLM messages on the wire (NEGOTIATE, CHALLENGE, AUTHENTICATE) and the AV pairs
// of the target information, little-endian, strings in UTF-16LE or the OEM code page as the
// negotiated flags say.
#pragma once

#include "ntlm_crypto.h"

#include <optional>
#include <string>

namespace ntlm {

// Negotiation flags.
constexpr uint32_t kNegotiateUnicode = 0x00000001;
constexpr uint32_t kNegotiateOem = 0x00000002;
constexpr uint32_t kRequestTarget = 0x00000004;
constexpr uint32_t kNegotiateSign = 0x00000010;
constexpr uint32_t kNegotiateSeal = 0x00000020;
constexpr uint32_t kNegotiateNtlm = 0x00000200;
constexpr uint32_t kNegotiateAlwaysSign = 0x00008000;
constexpr uint32_t kTargetTypeDomain = 0x00010000;
constexpr uint32_t kTargetTypeServer = 0x00020000;
constexpr uint32_t kNegotiateExtendedSessionSecurity = 0x00080000;
constexpr uint32_t kNegotiateTargetInfo = 0x00800000;
constexpr uint32_t kNegotiateVersion = 0x02000000;
constexpr uint32_t kNegotiate128 = 0x20000000;
constexpr uint32_t kNegotiateKeyExchange = 0x40000000;
constexpr uint32_t kNegotiate56 = 0x80000000;

// AV pair identifiers of the target information.
constexpr uint16_t kAvEol = 0;
constexpr uint16_t kAvNbComputerName = 1;
constexpr uint16_t kAvNbDomainName = 2;
constexpr uint16_t kAvDnsComputerName = 3;
constexpr uint16_t kAvDnsDomainName = 4;
constexpr uint16_t kAvFlags = 6;
constexpr uint16_t kAvTimestamp = 7;
// The MsvAvFlags bit that says the AUTHENTICATE message carries a MIC.
constexpr uint32_t kAvFlagMicPresent = 0x00000002;

// Where the MIC lies in an AUTHENTICATE message, after the fixed fields and the version.
constexpr size_t kMicOffset = 72;
constexpr size_t kAuthenticateHeaderSize = 88;

struct AvPair {
    uint16_t id;
    Bytes value;
};

// The pairs of a target information block, without its end marker; nothing when it is
// malformed (a pair running past the end, no end marker).
std::optional<std::vector<AvPair>> ParseAvPairs(const Bytes& info);
// The block of the pairs, with the end marker.
Bytes EncodeAvPairs(const std::vector<AvPair>& pairs);
const AvPair* FindAvPair(const std::vector<AvPair>& pairs, uint16_t id);

struct NegotiateMessage {
    uint32_t flags = 0;
};

struct ChallengeMessage {
    uint32_t flags = 0;
    Challenge8 serverChallenge{};
    std::string targetName;
    Bytes targetInfo;
};

struct AuthenticateMessage {
    uint32_t flags = 0;
    Bytes lmResponse;
    Bytes ntResponse;
    std::string domain;
    std::string user;
    std::string workstation;
    Bytes encryptedSessionKey;
    bool hasMic = false; // the message has room for a MIC (its payload starts after it)
    Key16 mic{};
};

Bytes EncodeNegotiate(const NegotiateMessage& message);
Bytes EncodeChallenge(const ChallengeMessage& message);
// The message with a MIC field of zeros; the caller stores the MIC at kMicOffset.
Bytes EncodeAuthenticate(const AuthenticateMessage& message);

// Nothing when the bytes are not a well-formed message of that type.
std::optional<NegotiateMessage> ParseNegotiate(const Bytes& bytes);
std::optional<ChallengeMessage> ParseChallenge(const Bytes& bytes);
std::optional<AuthenticateMessage> ParseAuthenticate(const Bytes& bytes);

} // namespace ntlm
