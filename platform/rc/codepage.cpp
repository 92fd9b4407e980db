// Windows-1252 to UTF-16 and back, for the texts of resources.
#include "codepage.h"

namespace w32rc {
namespace {

// 0x80..0x9F differ from Latin-1; 0 marks a byte the code page leaves undefined.
const char16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t ToUnit(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0)
        return kHighControls[byte - 0x80];
    return byte;
}

char ToByte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100))
        return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == unit)
            return static_cast<char>(0x80 + i);
    if (unit >= 0x80 && unit < 0xA0)
        return static_cast<char>(unit); // an undefined byte went through unchanged
    return '?';
}

} // namespace

std::u16string AnsiToUtf16(const std::string& ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi)
        out += ToUnit(static_cast<unsigned char>(c));
    return out;
}

std::string Utf16ToAnsi(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        out += ToByte(text[i]);
    return out;
}

} // namespace w32rc
