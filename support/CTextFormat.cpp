// The CText % formatter: an in-place substitution over the appended format.
#include "CTextFormatList.h"

namespace {

// Digits of value in base 2, 10 or 16, most significant first, no leading zeros.
// Room for 32 binary digits, a sign and the terminator.
struct Digits {
    char text[34];
};

Digits UnsignedDigits(DWORD value, DWORD base) {
    char reversed[33];
    int count = 0;
    do {
        reversed[count++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value);
    Digits digits;
    for (int i = 0; i < count; ++i)
        digits.text[i] = reversed[count - 1 - i];
    digits.text[count] = '\0';
    return digits;
}

Digits SignedDigits(INT value) {
    if (value >= 0)
        return UnsignedDigits(static_cast<DWORD>(value), 10);
    // Negating as unsigned keeps the most negative value representable.
    Digits magnitude = UnsignedDigits(0u - static_cast<DWORD>(value), 10);
    Digits digits;
    digits.text[0] = '-';
    lstrcpyA(digits.text + 1, magnitude.text);
    return digits;
}

// The text that replaces the pair "%" letter, or null when the pair is no conversion.
const char* ConvertPair(char letter, va_list* arguments, Digits& value,
                        const FormatPairHook& otherPairs) {
    switch (letter) {
    case 'b':
        value = UnsignedDigits(static_cast<DWORD>(va_arg(*arguments, INT)), 2);
        return value.text;
    case 'c':
        value.text[0] = static_cast<char>(va_arg(*arguments, INT));
        value.text[1] = '\0';
        return value.text;
    case 'd':
        value = SignedDigits(va_arg(*arguments, INT));
        return value.text;
    case 'h':
        value = UnsignedDigits(static_cast<DWORD>(va_arg(*arguments, INT)), 16);
        return value.text;
    case 's': {
        const char* text = va_arg(*arguments, const char*);
        return text ? text : "";
    }
    default:
        return otherPairs ? otherPairs(letter, arguments) : nullptr;
    }
}

} // namespace

// Each recognised pair of the appended format is replaced where it now stands
// (d + i), and d follows the growth or shrinking so that the later pairs of the
// format keep their place. The shift is taken from what was really inserted:
// a %c of 0 or a null %s inserts nothing, and the next pairs must still be found.
void AppendFormatList(CText& target, const char* format, va_list* arguments,
                      const FormatPairHook& otherPairs) {
    DWORD d = target.Length();
    target.Append(format);
    DWORD formatLength = static_cast<DWORD>(lstrlenA(format));
    if (formatLength < 2)
        return;
    for (DWORD i = 0; i < formatLength - 1; ++i) {
        if (format[i] != '%')
            continue;
        if (format[i + 1] == '%') {
            target.Erase(d + i, 1);
            ++i;
            --d;
            continue;
        }
        Digits value;
        const char* inserted = ConvertPair(format[i + 1], arguments, value, otherPairs);
        if (!inserted)
            continue;
        const char pair[3] = {'%', format[i + 1], '\0'};
        target.Replace(pair, inserted, d + i, 1, true);
        d = d + static_cast<DWORD>(lstrlenA(inserted)) - 2;
    }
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
