// What the setup host needs to know of the machine it runs on beyond the Win32 calls.
#include "MachinePaths.h"

#include <windows.h>

namespace setup {
namespace {

// Finds the folder that holds the emulated machine's drives and translates Windows paths into host
// paths below it. OutsidePath asks MachinePrefix afresh on each call, and an empty prefix makes it
// hand its argument back unchanged. PathKey works on the bytes of the path it is given, so two
// spellings of one folder can give different keys unless OutsidePath has settled the letter case
// first.
std::string Environment(const char* name) {
    char value[MAX_PATH] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // GetEnvironmentVariableA returns 0 for an unset name and the needed size for a value too long
    // for the buffer, so both end as an empty string.
    return length > 0 && length < sizeof value ? value : "";
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The name of a path's last component as the folder holding it spells it.
std::string StoredName(const std::string& path, const std::string& typed) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return typed;
    FindClose(search);
    return found.cFileName;
}

} // namespace

std::string MachinePrefix() {
    std::string prefix = Environment("W32_PREFIX");
    if (prefix.empty()) {
        const std::string home = Environment("HOME");
        if (!home.empty() && IsFolder(home + "/.w32machine"))
            prefix = home + "/.w32machine";
    }
    // The drive folder is appended with its own slash, so "/opt/m//" becomes "/opt/m", while a
    // lone "/" stays.
    while (prefix.size() > 1 && prefix[prefix.size() - 1] == '/')
        prefix.erase(prefix.size() - 1);
    return prefix;
}

std::string OutsidePath(const std::string& windowsPath) {
    const std::string prefix = MachinePrefix();
    if (prefix.empty() || windowsPath.size() < 2 || windowsPath[1] != ':')
        return windowsPath;
    char letter = windowsPath[0];
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    std::string outside = prefix + "/drive_" + letter;
    // Grows by one typed component at a time, as the stored spelling is looked up at each level:
    // "c:\APPS\x" is searched as "c:\APPS" and then "c:\APPS\x".
    std::string walked = windowsPath.substr(0, 2);
    size_t at = 2;
    while (at < windowsPath.size()) {
        const size_t end = windowsPath.find_first_of("\\/", at);
        const std::string part =
            windowsPath.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? windowsPath.size() : end + 1;
        // Doubled and trailing separators give empty parts.
        if (part.empty())
            continue;
        walked += "\\" + part;
        outside += "/" + StoredName(walked, part);
    }
    return outside;
}

std::string PathKey(const std::string& path) {
    unsigned long long hash = 1469598103934665603ULL; // FNV-1a, 64 bits
    for (unsigned char c : path)
        hash = (hash ^ c) * 1099511628211ULL;
    char key[17];
    // The upper 32 bits give eight digits and the lowest 16 give four; bits 16 to 31 are left out.
    wsprintfA(key, "%08lx%04lx", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xffff));
    return key;
}

} // namespace setup
