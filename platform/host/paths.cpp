// Mapping between the machine's Windows paths and host paths.
#include "paths.h"

#include "faults.h"
#include "machine.h"

#include <cctype>
#include <strings.h>
#include <vector>

namespace host {
namespace {

bool IsSlash(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> SplitComponents(const std::string& path, size_t start) {
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = start; i <= path.size(); ++i) {
        if (i == path.size() || IsSlash(path[i])) {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += path[i];
        }
    }
    return parts;
}

// Windows ignores trailing dots and spaces of a name ("file." is "file").
std::string StripTrailingDotsAndSpaces(std::string name) {
    if (name == "." || name == "..")
        return name;
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

// The entry of dir whose name equals name without regard to case; name itself when none does.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    std::string exact = dir + "/" + name;
    struct stat st;
    if (Lstat(exact.c_str(), &st) == 0)
        return name;
    std::vector<std::string> entries;
    ListDirectory(dir.empty() ? "/" : dir, entries); // what could be read, on a failure
    for (const auto& entry : entries)
        if (strcasecmp(entry.c_str(), name.c_str()) == 0)
            return entry;
    return name;
}

std::string Resolve(std::string base, const std::vector<std::string>& parts, size_t rootLength) {
    for (const auto& raw : parts) {
        std::string part = StripTrailingDotsAndSpaces(raw);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            size_t slash = base.find_last_of('/');
            if (slash != std::string::npos && slash >= rootLength)
                base.erase(slash);
            continue;
        }
        base += "/" + MatchEntry(base, part);
    }
    return base.empty() ? "/" : base;
}

std::string CurrentHostDirectory() {
    char cwd[4096];
    return Getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/");
}

} // namespace

std::string DriveDirectory(char letter) {
    return Machine().prefix + "/drive_" +
           static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

std::string ToHostPath(const std::string& path) {
    if (path.empty())
        return path;
    if (path[0] == '/')
        return Resolve("", SplitComponents(path, 0), 0);
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        std::string drive = DriveDirectory(path[0]);
        if (path.size() >= 3 && IsSlash(path[2]))
            return Resolve(drive, SplitComponents(path, 3), drive.size());
        // "C:file" is relative to the current directory when it lies on that drive.
        std::string cwd = CurrentHostDirectory();
        std::string base = cwd.compare(0, drive.size(), drive) == 0 ? cwd : drive;
        return Resolve(base, SplitComponents(path, 2), drive.size());
    }
    std::string cwd = CurrentHostDirectory();
    if (IsSlash(path[0])) {
        // Rooted on the current drive.
        const std::string drives = Machine().prefix + "/drive_";
        if (cwd.compare(0, drives.size(), drives) == 0 && cwd.size() > drives.size()) {
            std::string drive = DriveDirectory(cwd[drives.size()]);
            return Resolve(drive, SplitComponents(path, 1), drive.size());
        }
        return Resolve("", SplitComponents(path, 1), 0);
    }
    return Resolve(cwd, SplitComponents(path, 0), 0);
}

std::string ToWindowsPath(const std::string& hostPath) {
    const std::string drives = Machine().prefix + "/drive_";
    if (hostPath.compare(0, drives.size(), drives) == 0 && hostPath.size() > drives.size()) {
        size_t rest = drives.size() + 1;
        if (hostPath.size() == rest || hostPath[rest] == '/') {
            std::string win;
            win += static_cast<char>(
                std::toupper(static_cast<unsigned char>(hostPath[drives.size()])));
            win += ":\\";
            for (size_t i = rest + (hostPath.size() > rest ? 1 : 0); i < hostPath.size(); ++i)
                win += hostPath[i] == '/' ? '\\' : hostPath[i];
            return win;
        }
    }
    return hostPath;
}

} // namespace host
