// wsprintfA and wsprintfW: the Windows printf subset (no floating point), at most 1024
// characters of output.
//
// Both forms share one formatter over their character type. A text argument is of the form's
// own width with %s and of the other width with %S; "h" makes it ANSI and "l" wide whatever the
// letter, so "%hS" in wsprintfW takes an ANSI text. The same holds for %c and %C. ANSI text
// widens through the system code page, Windows-1252; a wide character ANSI lacks becomes '?'.
// Wide text is UTF-16 (WCHAR is char16_t here, whatever the caller's wchar_t).
#include <windows.h>

#include "../rc/codepage.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const int outputLimit = 1024;

struct Spec {
    bool left = false, zero = false, alternate = false;
    int width = 0;
    int precision = -1;
};

template <class Char> void PutRepeated(Char* out, int& n, Char c, int count) {
    for (int i = 0; i < count && n < outputLimit - 1; ++i)
        out[n++] = c;
}

template <class Char>
void PutField(Char* out, int& n, const Char* text, int length, const Spec& s, bool numeric) {
    int pad = s.width > length ? s.width - length : 0;
    if (!s.left && !(s.zero && numeric))
        PutRepeated(out, n, Char(' '), pad);
    if (!s.left && s.zero && numeric) {
        // Zero padding goes after a sign or a 0x prefix.
        int lead = 0;
        if (length > 0 && text[0] == '-')
            lead = 1;
        else if (length > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            lead = 2;
        for (int i = 0; i < lead && n < outputLimit - 1; ++i)
            out[n++] = text[i];
        PutRepeated(out, n, Char('0'), pad);
        text += lead;
        length -= lead;
    }
    for (int i = 0; i < length && n < outputLimit - 1; ++i)
        out[n++] = text[i];
    if (s.left)
        PutRepeated(out, n, Char(' '), pad);
}

int Digits(char* buf, uint32_t v, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[40];
    int len = 0;
    do {
        tmp[len++] = digits[v % base];
        v /= base;
    } while (v);
    for (int i = 0; i < len; ++i)
        buf[i] = tmp[len - 1 - i];
    return len;
}

// A text argument in the output's character type.
template <class Char> std::basic_string<Char> TextArgument(bool wideArgument, va_list* args);

template <> std::string TextArgument<char>(bool wideArgument, va_list* args) {
    if (!wideArgument) {
        const char* text = va_arg(*args, const char*);
        return text ? text : "(null)";
    }
    const WCHAR* wide = va_arg(*args, const WCHAR*);
    if (!wide)
        return "(null)";
    return w32rc::Utf16ToAnsi(wide, std::char_traits<WCHAR>::length(wide));
}

template <> std::u16string TextArgument<WCHAR>(bool wideArgument, va_list* args) {
    if (wideArgument) {
        const WCHAR* text = va_arg(*args, const WCHAR*);
        return text ? text : u"(null)";
    }
    const char* ansi = va_arg(*args, const char*);
    return w32rc::AnsiToUtf16(ansi ? ansi : "(null)");
}

template <class Char> Char CharacterArgument(bool wideArgument, va_list* args) {
    int value = va_arg(*args, int);
    if (wideArgument == (sizeof(Char) > 1))
        return static_cast<Char>(value);
    std::string one(1, static_cast<char>(value));
    if (sizeof(Char) > 1)
        return static_cast<Char>(w32rc::AnsiToUtf16(one)[0]);
    char16_t unit = value > 0xFFFF ? u'?' : static_cast<char16_t>(value);
    return static_cast<Char>(w32rc::Utf16ToAnsi(&unit, 1)[0]);
}

// Digits in the output's character type.
template <class Char>
void PutNumber(Char* out, int& n, const char* digits, int length, const Spec& s) {
    Char wide[48];
    for (int i = 0; i < length; ++i)
        wide[i] = static_cast<Char>(digits[i]);
    PutField(out, n, wide, length, s, true);
}

// The flags, width and precision after a '%'; p is left on the size or type letter.
template <class Char> Spec ReadSpec(const Char*& p) {
    Spec s;
    for (;; ++p) {
        if (*p == '-')
            s.left = true;
        else if (*p == '0')
            s.zero = true;
        else if (*p == '#')
            s.alternate = true;
        else
            break;
    }
    while (*p >= '0' && *p <= '9')
        s.width = s.width * 10 + (*p++ - '0');
    if (*p == '.') {
        s.precision = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            s.precision = s.precision * 10 + (*p - '0');
    }
    return s;
}

// One conversion of the type letter at p; p is left on it.
template <class Char>
void Convert(Char* out, int& n, const Char*& p, const Spec& s, int size, va_list* args) {
    const bool ownWide = sizeof(Char) > 1;
    char buf[48];
    switch (*p) {
    case 'd':
    case 'i': {
        int32_t v = va_arg(*args, int32_t);
        int len = 0;
        uint32_t magnitude = static_cast<uint32_t>(v);
        if (v < 0) {
            buf[len++] = '-';
            magnitude = 0u - magnitude;
        }
        len += Digits(buf + len, magnitude, 10, false);
        PutNumber(out, n, buf, len, s);
        break;
    }
    case 'u':
        PutNumber(out, n, buf, Digits(buf, va_arg(*args, uint32_t), 10, false), s);
        break;
    case 'x':
    case 'X': {
        int len = 0;
        uint32_t v = va_arg(*args, uint32_t);
        if (s.alternate && v) {
            buf[len++] = '0';
            buf[len++] = static_cast<char>(*p);
        }
        len += Digits(buf + len, v, 16, *p == 'X');
        PutNumber(out, n, buf, len, s);
        break;
    }
    case 'c':
    case 'C': {
        bool wideArgument = size ? size > 0 : (*p == 'c') == ownWide;
        Char c = CharacterArgument<Char>(wideArgument, args);
        PutField(out, n, &c, 1, s, false);
        break;
    }
    case 's':
    case 'S': {
        bool wideArgument = size ? size > 0 : (*p == 's') == ownWide;
        std::basic_string<Char> text = TextArgument<Char>(wideArgument, args);
        int len = static_cast<int>(text.size());
        if (s.precision >= 0 && s.precision < len)
            len = s.precision;
        PutField(out, n, text.c_str(), len, s, false);
        break;
    }
    case '\0':
        --p;
        break;
    default:
        out[n++] = *p; // "%%" and unknown types print the character itself
        break;
    }
}

template <class Char> int Format(Char* out, const Char* format, va_list given) {
    va_list args;
    va_copy(args, given);
    int n = 0;
    for (const Char* p = format; *p && n < outputLimit - 1; ++p) {
        if (*p != '%') {
            out[n++] = *p;
            continue;
        }
        ++p;
        Spec s = ReadSpec(p);
        int size = 0; // -1 for "h" (ANSI), 1 for "l" (wide)
        if (*p == 'l' || *p == 'h') {
            size = *p == 'l' ? 1 : -1;
            ++p;
        }
        Convert(out, n, p, s, size, &args);
    }
    va_end(args);
    out[n] = 0;
    return n;
}

} // namespace

extern "C" int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
    return Format(out, format, args);
}

extern "C" int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
    return Format(out, format, args);
}

extern "C" int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(out, format, args);
    va_end(args);
    return n;
}

extern "C" int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(out, format, args);
    va_end(args);
    return n;
}
