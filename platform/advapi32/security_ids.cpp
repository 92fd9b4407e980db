// Security identifiers: text and binary forms; wide and ANSI texts of the security functions.
#include "security_ids.h"

#include "../rc/codepage.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace advapi {
namespace {

constexpr BYTE kSidRevision = 1;
constexpr size_t kMaxSubAuthorities = 15;
constexpr size_t kSidHeader = 8;

// The next "-<number>" of the text at `at`, within the limit.
bool NextNumber(const std::string& text, size_t& at, unsigned long long limit,
                unsigned long long& value) {
    if (at >= text.size() || text[at] != '-' || at + 1 >= text.size() ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str() + at + 1, &end, 10);
    at = static_cast<size_t>(end - text.c_str());
    return errno == 0 && value <= limit;
}

} // namespace

std::vector<BYTE> SidFromText(const std::string& text) {
    size_t at = 1;
    unsigned long long revision = 0, authority = 0, sub = 0;
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') ||
        !NextNumber(text, at, 255, revision) || revision != kSidRevision ||
        !NextNumber(text, at, 0xFFFFFFFFFFFFull, authority))
        return {};
    std::vector<BYTE> sid(kSidHeader, 0);
    sid[0] = kSidRevision;
    for (int i = 0; i < 6; ++i)
        sid[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
    while (at < text.size()) {
        if (sid[1] == kMaxSubAuthorities || !NextNumber(text, at, 0xFFFFFFFFull, sub))
            return {};
        for (int i = 0; i < 4; ++i)
            sid.push_back(static_cast<BYTE>(sub >> (8 * i)));
        ++sid[1];
    }
    return sid;
}

std::string SidText(const void* sid) {
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    if (!bytes || bytes[0] != kSidRevision || bytes[1] > kMaxSubAuthorities)
        return "";
    unsigned long long authority = 0;
    for (int i = 0; i < 6; ++i)
        authority = (authority << 8) | bytes[2 + i];
    std::string text = "S-1-" + std::to_string(authority);
    for (size_t s = 0; s < bytes[1]; ++s) {
        const BYTE* sub = bytes + kSidHeader + 4 * s;
        unsigned long value =
            sub[0] | (sub[1] << 8) | (sub[2] << 16) | (static_cast<unsigned long>(sub[3]) << 24);
        text += "-" + std::to_string(value);
    }
    return text;
}

std::string NarrowText(const WCHAR* text, long count) {
    size_t length = 0;
    if (text)
        while (count < 0 ? text[length] != 0 : length < static_cast<size_t>(count))
            ++length;
    return w32rc::Utf16ToAnsi(text, length);
}

std::u16string WideText(const std::string& text) {
    return w32rc::AnsiToUtf16(text);
}

} // namespace advapi
