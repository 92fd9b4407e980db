// wsprintfA: the Windows printf subset (no floating point), at most 1024 bytes of output.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

const int outputLimit = 1024;

struct Spec {
    bool left = false, zero = false, alternate = false;
    int width = 0;
    int precision = -1;
};

void PutRepeated(char* out, int& n, char c, int count) {
    for (int i = 0; i < count && n < outputLimit - 1; ++i)
        out[n++] = c;
}

void PutField(char* out, int& n, const char* text, int length, const Spec& s, bool numeric) {
    int pad = s.width > length ? s.width - length : 0;
    if (!s.left && !(s.zero && numeric))
        PutRepeated(out, n, ' ', pad);
    if (!s.left && s.zero && numeric) {
        // Zero padding goes after a sign or a 0x prefix.
        int lead = 0;
        if (length > 0 && text[0] == '-')
            lead = 1;
        else if (length > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            lead = 2;
        for (int i = 0; i < lead && n < outputLimit - 1; ++i)
            out[n++] = text[i];
        PutRepeated(out, n, '0', pad);
        text += lead;
        length -= lead;
    }
    for (int i = 0; i < length && n < outputLimit - 1; ++i)
        out[n++] = text[i];
    if (s.left)
        PutRepeated(out, n, ' ', pad);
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

} // namespace

extern "C" int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
    int n = 0;
    for (const char* p = format; *p && n < outputLimit - 1; ++p) {
        if (*p != '%') {
            out[n++] = *p;
            continue;
        }
        ++p;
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
        bool wide = false;
        if (*p == 'l' || *p == 'h') {
            wide = *p == 'l';
            ++p;
        }
        char buf[48];
        switch (*p) {
        case 'd':
        case 'i': {
            int32_t v = va_arg(args, int32_t);
            int len = 0;
            uint32_t magnitude = static_cast<uint32_t>(v);
            if (v < 0) {
                buf[len++] = '-';
                magnitude = 0u - magnitude;
            }
            len += Digits(buf + len, magnitude, 10, false);
            PutField(out, n, buf, len, s, true);
            break;
        }
        case 'u': {
            int len = Digits(buf, va_arg(args, uint32_t), 10, false);
            PutField(out, n, buf, len, s, true);
            break;
        }
        case 'x':
        case 'X': {
            int len = 0;
            uint32_t v = va_arg(args, uint32_t);
            if (s.alternate && v) {
                buf[len++] = '0';
                buf[len++] = *p;
            }
            len += Digits(buf + len, v, 16, *p == 'X');
            PutField(out, n, buf, len, s, true);
            break;
        }
        case 'c':
        case 'C': {
            buf[0] = static_cast<char>(va_arg(args, int));
            PutField(out, n, buf, 1, s, false);
            break;
        }
        case 's':
        case 'S': {
            const char* text = wide ? "" : va_arg(args, const char*);
            if (wide)
                (void)va_arg(args, const void*);
            if (!text)
                text = "(null)";
            int len = static_cast<int>(std::strlen(text));
            if (s.precision >= 0 && s.precision < len)
                len = s.precision;
            PutField(out, n, text, len, s, false);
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
    out[n] = 0;
    return n;
}

extern "C" int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(out, format, args);
    va_end(args);
    return n;
}
