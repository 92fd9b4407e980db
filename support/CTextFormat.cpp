// The CText % formatter: the format appended with its pairs substituted, in one pass.
#include "CTextFormatList.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Room for 32 binary digits, or a sign and 10 decimal digits.
struct Digits {
    char text[33];
};

// The digits of value in base 2, 10 or 16, most significant first, no leading zeros,
// after a minus sign when negative; written backwards from the end of digits.
template <DWORD base> std::string_view DigitsOf(DWORD value, bool negative, Digits& digits) {
    char* const end = digits.text + sizeof digits.text;
    char* at = end;
    do {
        *--at = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value);
    if (negative)
        *--at = '-';
    return std::string_view(at, static_cast<size_t>(end - at));
}

std::string_view SignedDigits(INT value, Digits& digits) {
    // Negating as unsigned keeps the most negative value representable.
    DWORD magnitude = value < 0 ? 0u - static_cast<DWORD>(value) : static_cast<DWORD>(value);
    return DigitsOf<10>(magnitude, value < 0, digits);
}

// Texts are taken as C text: a null one inserts nothing, and so does a %c of 0.
std::string_view ViewOf(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Sets inserted to the text that replaces the pair "%" letter; false when the pair is no
// conversion and stays as it is.
bool ConvertPair(char letter, va_list* arguments, Digits& digits, const FormatPairHook& otherPairs,
                 std::string_view& inserted) {
    switch (letter) {
    case 'b':
        inserted = DigitsOf<2>(static_cast<DWORD>(va_arg(*arguments, INT)), false, digits);
        return true;
    case 'c':
        digits.text[0] = static_cast<char>(va_arg(*arguments, INT));
        inserted = std::string_view(digits.text, digits.text[0] ? 1 : 0);
        return true;
    case 'd':
        inserted = SignedDigits(va_arg(*arguments, INT), digits);
        return true;
    case 'h':
        inserted = DigitsOf<16>(static_cast<DWORD>(va_arg(*arguments, INT)), false, digits);
        return true;
    case 's':
        inserted = ViewOf(va_arg(*arguments, const char*));
        return true;
    default: {
        const char* other = otherPairs ? otherPairs(letter, arguments) : nullptr;
        inserted = ViewOf(other);
        return other != nullptr;
    }
    }
}

// The first "%" in [from, end), or null.
const char* NextPercent(const char* from, const char* end) {
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, '%', static_cast<size_t>(end - from)));
}

} // namespace

// The result is that of appending the format and then replacing each recognised
// pair where it stands, but built in one pass: the runs between the pairs and the
// converted texts are gathered in order and the target grows once, so that a
// conversion never moves what follows it. A pair's letter is never a "%" of a
// next pair, so the scan goes on behind the whole pair.
void AppendFormatList(CText& target, const char* format, va_list* arguments,
                      const FormatPairHook& otherPairs) {
    DWORD formatLength = static_cast<DWORD>(lstrlenA(format));
    if (formatLength < 2) {
        target.Append(format);
        return;
    }
    const char* end = format + formatLength;
    std::string expanded;
    expanded.reserve(formatLength + formatLength / 2);
    const char* run = format;
    // Only a "%" before the last byte can begin a pair.
    for (const char* at = format; (at = NextPercent(at, end - 1)) != nullptr; at += 2) {
        Digits digits;
        std::string_view inserted = "%";
        if (at[1] == '%' || ConvertPair(at[1], arguments, digits, otherPairs, inserted)) {
            expanded.append(run, static_cast<size_t>(at - run));
            expanded.append(inserted);
            run = at + 2;
        }
    }
    expanded.append(run, static_cast<size_t>(end - run));
    if (!expanded.empty())
        target.Append(expanded.data(), static_cast<DWORD>(expanded.size()));
}

// The caller's list is left where it was, as with vprintf.
CText& CText::AppendFormatV(const char* format, va_list arguments) {
    va_list own;
    va_copy(own, arguments);
    AppendFormatList(*this, format, &own, nullptr);
    va_end(own);
    return *this;
}

CText* FormatText(CText* target, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    target->AppendFormatV(format, arguments);
    va_end(arguments);
    return target;
}
