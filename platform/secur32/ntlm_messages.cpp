// The NTLM messages on the wire: their fixed fields, payload fields and AV pairs.
#include "ntlm_messages.h"

#include <algorithm>
#include <cstring>

namespace ntlm {
namespace {

// Converts the three handshake messages between structs and bytes. Encoding goes through a Writer,
// which starts with a zeroed header and appends each payload, noting its length and offset in the
// header. Parsing checks signature, type and minimum size before it reads at fixed offsets, and
// then checks each payload field against the message's end. The message's own flags choose how its
// text is coded, so they are read before any text is decoded.
constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
constexpr uint32_t kNegotiateType = 1;
constexpr uint32_t kChallengeType = 2;
constexpr uint32_t kAuthenticateType = 3;
// Windows 6.1 build 7601, NTLM revision 15: the version a client or server states.
constexpr uint8_t kVersion[8] = {6, 1, 0xb1, 0x1d, 0, 0, 0, 15};

// Overwrites in place and never grows the buffer, so the bytes at the offset have to exist
// already.
void Put16(Bytes& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Does no bounds check: callers first make sure of the size, through HasHeader or the loop
// condition in ParseAvPairs.
uint16_t Get16(const Bytes& in, size_t at) {
    return static_cast<uint16_t>(in[at] | in[at + 1] << 8);
}

uint32_t Get32(const Bytes& in, size_t at) {
    // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would
    // otherwise reach the sign bit of an int.
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

// A message under construction: fixed fields first, payloads appended after them.
class Writer {
  public:
    // The zero fill matters: what no later call sets, such as the MIC field of an AUTHENTICATE
    // message, goes out as zeros.
    Writer(uint32_t type, size_t headerSize) : bytes_(headerSize, 0) {
        std::memcpy(bytes_.data(), kSignature, sizeof kSignature);
        Put32(bytes_, 8, type);
    }
    void Field(size_t at, const Bytes& payload) {
        // The length goes out twice, as used and as allocated size. The offset is the message's
        // size before the payload is appended, so the order of the Field calls is the order of the
        // payloads.
        Put16(bytes_, at, static_cast<uint16_t>(payload.size()));
        Put16(bytes_, at + 2, static_cast<uint16_t>(payload.size()));
        Put32(bytes_, at + 4, static_cast<uint32_t>(bytes_.size()));
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    }
    void Flags(size_t at, uint32_t flags) { Put32(bytes_, at, flags); }
    void Raw(size_t at, const uint8_t* data, size_t size) {
        std::memcpy(bytes_.data() + at, data, size);
    }
    // Moves the bytes out, so this is the last call on a Writer.
    Bytes Take() { return std::move(bytes_); }

  private:
    Bytes bytes_;
};

bool HasHeader(const Bytes& in, uint32_t type, size_t minimum) {
    // The size is tested first, as the two reads after it need 12 bytes; each caller's minimum is
    // larger than that.
    return in.size() >= minimum && std::memcmp(in.data(), kSignature, sizeof kSignature) == 0 &&
           Get32(in, 8) == type;
}

// A payload field's bytes; false when it points outside the message. The offset of the
// field's data goes to *offset for the check of where the payload begins.
bool ReadField(const Bytes& in, size_t at, Bytes* out, size_t* offset = nullptr) {
    const size_t length = Get16(in, at);
    const size_t start = Get32(in, at + 4);
    // Compared by subtraction so that a huge offset cannot wrap a sum. In a message of 100 bytes,
    // offset 96 with length 8 fails, as only 4 bytes are left.
    if (start > in.size() || length > in.size() - start)
        return false;
    out->assign(in.begin() + start, in.begin() + start + length);
    // An empty field holds no data, so its offset must not lower the start of the payload.
    if (offset && length > 0)
        *offset = std::min(*offset, start);
    return true;
}

Bytes EncodeText(const std::string& text, uint32_t flags) {
    if (flags & kNegotiateUnicode)
        return Utf16le(text);
    return Bytes(text.begin(), text.end());
}

std::string DecodeText(const Bytes& bytes, uint32_t flags) {
    if (flags & kNegotiateUnicode)
        return AnsiFromUtf16le(bytes.data(), bytes.size());
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::optional<std::vector<AvPair>> ParseAvPairs(const Bytes& info) {
    std::vector<AvPair> pairs;
    size_t at = 0;
    // Success comes only from the end marker: an empty block, or one that stops after a whole
    // pair, falls out of the loop and is refused. Bytes after the marker are ignored, such as the
    // 4 zeros that close a blob.
    while (at + 4 <= info.size()) {
        const uint16_t id = Get16(info, at);
        const size_t length = Get16(info, at + 2);
        at += 4;
        if (length > info.size() - at)
            return std::nullopt;
        if (id == kAvEol)
            return pairs;
        pairs.push_back({id, Bytes(info.begin() + at, info.begin() + at + length)});
        at += length;
    }
    return std::nullopt;
}

Bytes EncodeAvPairs(const std::vector<AvPair>& pairs) {
    Bytes out;
    for (const AvPair& pair : pairs) {
        Bytes head(4);
        Put16(head, 0, pair.id);
        Put16(head, 2, static_cast<uint16_t>(pair.value.size()));
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), pair.value.begin(), pair.value.end());
    }
    // The end marker is a pair with id 0 and length 0, hence 4 zeros.
    out.insert(out.end(), 4, 0);
    return out;
}

// The first match wins. The pointer leads into the caller's vector, so it lasts only as long as
// that vector is left unchanged.
const AvPair* FindAvPair(const std::vector<AvPair>& pairs, uint16_t id) {
    for (const AvPair& pair : pairs) {
        if (pair.id == id)
            return &pair;
    }
    return nullptr;
}

Bytes EncodeNegotiate(const NegotiateMessage& message) {
    // Neither the domain nor the workstation is supplied: their fields stay empty.
    Writer w(kNegotiateType, 40);
    w.Flags(12, message.flags);
    w.Field(16, {});
    w.Field(24, {});
    w.Raw(32, kVersion, sizeof kVersion);
    return w.Take();
}

Bytes EncodeChallenge(const ChallengeMessage& message) {
    Writer w(kChallengeType, 56);
    // The name lies directly after the header and the target information after the name: a
    // two-letter name in Unicode takes 56 to 59, and the pairs start at 60.
    w.Field(12, EncodeText(message.targetName, message.flags));
    w.Flags(20, message.flags);
    w.Raw(24, message.serverChallenge.data(), message.serverChallenge.size());
    w.Field(40, message.targetInfo);
    w.Raw(48, kVersion, sizeof kVersion);
    return w.Take();
}

Bytes EncodeAuthenticate(const AuthenticateMessage& message) {
    Writer w(kAuthenticateType, kAuthenticateHeaderSize);
    w.Field(12, message.lmResponse);
    w.Field(20, message.ntResponse);
    w.Field(28, EncodeText(message.domain, message.flags));
    w.Field(36, EncodeText(message.user, message.flags));
    w.Field(44, EncodeText(message.workstation, message.flags));
    w.Field(52, message.encryptedSessionKey);
    w.Flags(60, message.flags);
    w.Raw(64, kVersion, sizeof kVersion);
    return w.Take();
}

std::optional<NegotiateMessage> ParseNegotiate(const Bytes& bytes) {
    // Early clients send only the signature, the type and the flags.
    if (!HasHeader(bytes, kNegotiateType, 16))
        return std::nullopt;
    return NegotiateMessage{Get32(bytes, 12)};
}

std::optional<ChallengeMessage> ParseChallenge(const Bytes& bytes) {
    // 48 bytes reach to the end of the target information field; the version after it is neither
    // needed nor read.
    if (!HasHeader(bytes, kChallengeType, 48))
        return std::nullopt;
    ChallengeMessage message;
    message.flags = Get32(bytes, 20);
    std::memcpy(message.serverChallenge.data(), bytes.data() + 24, 8);
    Bytes name;
    if (!ReadField(bytes, 12, &name) || !ReadField(bytes, 40, &message.targetInfo))
        return std::nullopt;
    message.targetName = DecodeText(name, message.flags);
    return message;
}

std::optional<AuthenticateMessage> ParseAuthenticate(const Bytes& bytes) {
    if (!HasHeader(bytes, kAuthenticateType, 64))
        return std::nullopt;
    AuthenticateMessage message;
    message.flags = Get32(bytes, 60);
    // Begins at the message's end, and ReadField lowers it to the earliest payload that has data.
    size_t payloadStart = bytes.size();
    Bytes domain, user, workstation;
    if (!ReadField(bytes, 12, &message.lmResponse, &payloadStart) ||
        !ReadField(bytes, 20, &message.ntResponse, &payloadStart) ||
        !ReadField(bytes, 28, &domain, &payloadStart) ||
        !ReadField(bytes, 36, &user, &payloadStart) ||
        !ReadField(bytes, 44, &workstation, &payloadStart) ||
        !ReadField(bytes, 52, &message.encryptedSessionKey, &payloadStart))
        return std::nullopt;
    message.domain = DecodeText(domain, message.flags);
    message.user = DecodeText(user, message.flags);
    message.workstation = DecodeText(workstation, message.flags);
    // A payload that starts at 72 leaves no room for a MIC, one at 88 does. As the start never
    // exceeds the message's size, a true value also means that the 16 bytes copied below exist.
    message.hasMic = payloadStart >= kAuthenticateHeaderSize;
    if (message.hasMic)
        std::memcpy(message.mic.data(), bytes.data() + kMicOffset, message.mic.size());
    return message;
}

} // namespace ntlm
