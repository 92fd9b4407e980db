// GetFullPathNameA: a path made absolute and tidied as text, without looking at the disk.
#include "filepaths.h"

#include <cctype>
#include <vector>

namespace {

bool IsSlash(char c) {
    return c == '\\' || c == '/';
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string CurrentDirectory() {
    char buffer[4096];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string("C:\\");
}

// The path joined to what it is relative to: "X:\..." (a drive) or "/..." (a host path).
std::string Absolute(const std::string& name) {
    if (name[0] == '/' || (HasDrive(name) && name.size() > 2 && IsSlash(name[2])))
        return name;
    const std::string cwd = CurrentDirectory();
    const bool cwdOnDrive = HasDrive(cwd);
    if (HasDrive(name)) { // "C:file": relative to the current directory when it lies on C:
        bool same = cwdOnDrive && std::toupper(static_cast<unsigned char>(cwd[0])) ==
                                      std::toupper(static_cast<unsigned char>(name[0]));
        std::string base = same ? cwd : name.substr(0, 2) + "\\";
        return name.size() == 2 ? base : base + "\\" + name.substr(2);
    }
    if (IsSlash(name[0])) // rooted on the current drive
        return cwdOnDrive ? cwd.substr(0, 2) + name : name;
    return cwd + (cwdOnDrive ? "\\" : "/") + name;
}

// Windows drops trailing dots and spaces of a name, but keeps "." and "..".
std::string Trimmed(std::string part) {
    if (part == "." || part == "..")
        return part;
    while (!part.empty() && (part.back() == '.' || part.back() == ' '))
        part.pop_back();
    return part;
}

// Resolves "." and ".." and uses one kind of separator; a trailing separator stays.
std::string Tidy(const std::string& absolute) {
    const bool drive = HasDrive(absolute);
    const char separator = drive ? '\\' : '/';
    std::string result = drive ? absolute.substr(0, 2) : std::string();
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = drive ? 2 : 0; i <= absolute.size(); ++i) {
        if (i < absolute.size() && !IsSlash(absolute[i])) {
            current += absolute[i];
            continue;
        }
        std::string part = Trimmed(current);
        current.clear();
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    for (const auto& part : parts)
        result += separator + part;
    if (parts.empty() || IsSlash(absolute.back()))
        result += separator;
    return result;
}

} // namespace

extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                         LPSTR* lpFilePart) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::string full = Tidy(Absolute(lpFileName));
    DWORD n = k32::CopyPathOut(full, lpBuffer, nBufferLength);
    if (lpFilePart && n == full.size()) {
        size_t last = full.find_last_of("\\/");
        *lpFilePart = last + 1 < full.size() ? lpBuffer + last + 1 : nullptr;
    }
    return n;
}
