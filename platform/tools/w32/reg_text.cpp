// Key names, value types and data of the reg command, between text and registry form.
#include "reg_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace w32tool {
namespace {

struct TypeEntry {
    const char* name;
    DWORD type;
};
const TypeEntry types[] = {
    {"REG_SZ", REG_SZ},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_DWORD", REG_DWORD},
    {"REG_QWORD", REG_QWORD},
    {"REG_BINARY", REG_BINARY},
    {"REG_NONE", REG_NONE},
    {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
};

bool ParseNumber(const std::string& text, unsigned long long limit, unsigned long long& value) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(digits, &end, hex ? 16 : 10);
    return errno == 0 && *end == '\0' && value <= limit;
}

void PutLittleEndian(std::string& bytes, unsigned long long value, int count) {
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

unsigned long long GetLittleEndian(const std::string& bytes) {
    unsigned long long value = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool ParseHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long byte = std::strtol(pair, &end, 16);
        if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ')
            return false;
        bytes += static_cast<char>(byte);
    }
    return true;
}

std::string HexDigits(const std::string& bytes) {
    std::string text;
    char pair[3];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", c);
        text += pair;
    }
    return text;
}

std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

} // namespace

bool ParseKeyName(const std::string& text, RegKeyName& key) {
    struct Root {
        const char* shortName;
        const char* fullName;
        HKEY key;
    };
    static const Root roots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                 {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER}};
    size_t slash = text.find('\\');
    std::string root = text.substr(0, slash);
    for (const auto& r : roots) {
        if (strcasecmp(root.c_str(), r.shortName) == 0 ||
            strcasecmp(root.c_str(), r.fullName) == 0) {
            key.root = r.key;
            key.rootName = r.fullName;
            key.subkey = slash == std::string::npos ? "" : text.substr(slash + 1);
            while (!key.subkey.empty() && key.subkey.back() == '\\')
                key.subkey.pop_back();
            return true;
        }
    }
    return false;
}

bool ParseType(const std::string& name, DWORD& type) {
    for (const auto& t : types) {
        if (strcasecmp(name.c_str(), t.name) == 0) {
            type = t.type;
            return true;
        }
    }
    return false;
}

std::string TypeName(DWORD type) {
    for (const auto& t : types) {
        if (t.type == type)
            return t.name;
    }
    return "REG_UNKNOWN";
}

bool ParseData(DWORD type, const std::string& text, const std::string& separator,
               std::string& bytes, std::string& error) {
    bytes.clear();
    unsigned long long number = 0;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        bytes = text + '\0';
        return true;
    case REG_MULTI_SZ:
        for (size_t start = 0;;) {
            size_t end = separator.empty() ? std::string::npos : text.find(separator, start);
            bytes += text.substr(start, end - start) + '\0';
            if (end == std::string::npos)
                break;
            start = end + separator.size();
        }
        bytes += '\0';
        return true;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
    case REG_QWORD: {
        bool wide = type == REG_QWORD;
        if (!text.empty() && !ParseNumber(text, wide ? ~0ull : 0xFFFFFFFFull, number)) {
            error = "Invalid syntax. Specify valid numeric value for '" + TypeName(type) + "'.";
            return false;
        }
        PutLittleEndian(bytes, number, wide ? 8 : 4);
        if (type == REG_DWORD_BIG_ENDIAN)
            bytes = std::string(bytes.rbegin(), bytes.rend());
        return true;
    }
    default:
        if (!ParseHex(text, bytes)) {
            error =
                "Invalid syntax. Specify valid hexadecimal digits for '" + TypeName(type) + "'.";
            return false;
        }
        return true;
    }
}

std::string FormatData(DWORD type, const std::string& bytes) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return bytes.substr(0, bytes.find('\0'));
    case REG_MULTI_SZ: {
        std::string text;
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find('\0', start);
            if (end == start)
                break; // the empty text that ends the list
            if (start > 0)
                text += "\\0";
            text += bytes.substr(start, end - start);
            start = end == std::string::npos ? bytes.size() : end + 1;
        }
        return text;
    }
    case REG_DWORD:
    case REG_QWORD:
        if (bytes.size() == (type == REG_QWORD ? 8u : 4u))
            return Hex(GetLittleEndian(bytes));
        return HexDigits(bytes);
    case REG_DWORD_BIG_ENDIAN:
        if (bytes.size() == 4)
            return Hex(GetLittleEndian(std::string(bytes.rbegin(), bytes.rend())));
        return HexDigits(bytes);
    default:
        return HexDigits(bytes);
    }
}

std::string StatusText(LONG status) {
    // reg's own words for what it meets most.
    if (status == ERROR_FILE_NOT_FOUND)
        return "The system was unable to find the specified registry key or value.";
    if (status == ERROR_ACCESS_DENIED)
        return "Access is denied.";
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(status), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        --n;
    if (n > 0)
        return std::string(text, n);
    return "The registry operation failed with error " + std::to_string(status) + ".";
}

} // namespace w32tool
