// From a kernel object name to the file name that stands for it on the host.
#include "events.h"

#include <cstdio>
#include <cstring>

namespace k32 {
namespace {

// Host file names end at 255 bytes; a digest name stays well below.
constexpr size_t kLongestEscapedName = 200;

const char* const kNamespacePrefixes[] = {"Global\\", "Local\\"};

const char* WithoutNamespace(const char* name) {
    for (const char* prefix : kNamespacePrefixes) {
        size_t n = std::strlen(prefix);
        if (std::strncmp(name, prefix, n) == 0)
            return name + n;
    }
    return name;
}

bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::string Escaped(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (KeptAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// FNV-1a: names this long are rare, and two of them meeting in 64 bits rarer still.
std::string Digest(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const char* p = name; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    char text[20];
    std::snprintf(text, sizeof text, "~%016llx", static_cast<unsigned long long>(h));
    return text;
}

} // namespace

DWORD EventFileName(const char* name, std::string& fileName) {
    if (strnlen(name, MAX_PATH + 1) > MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    const char* local = WithoutNamespace(name);
    if (std::strchr(local, '\\'))
        return ERROR_PATH_NOT_FOUND;
    if (!*local)
        return ERROR_INVALID_NAME; // a namespace and nothing in it
    fileName = Escaped(local);
    if (fileName.size() > kLongestEscapedName)
        fileName = Digest(local);
    return ERROR_SUCCESS;
}

} // namespace k32
