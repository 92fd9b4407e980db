// Cygwin paths mapped to Windows paths below the layer's root, as its mount table would.
#include "CygwinPaths.h"

#include "Files.h"

#include <cctype>
#include <vector>

namespace dbservice {
namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

std::string Joined(std::string base, const std::vector<std::string>& parts, size_t first) {
    for (size_t i = first; i < parts.size(); ++i) {
        if (!base.empty() && base.back() != '\\')
            base += '\\';
        base += parts[i];
    }
    return base;
}

bool IsDriveLetter(const std::string& part) {
    return part.size() == 1 && std::isalpha(static_cast<unsigned char>(part[0]));
}

} // namespace

std::string CygwinToWindowsPath(const std::string& path, const std::string& root) {
    if (path.empty() || path[0] != '/') {
        std::string windows = path;
        for (char& c : windows)
            c = c == '/' ? '\\' : c;
        return windows;
    }
    std::vector<std::string> parts = Components(path);
    if (parts.size() >= 2 && parts[0] == "cygdrive" && IsDriveLetter(parts[1])) {
        std::string drive(1, static_cast<char>(std::toupper(parts[1][0])));
        return Joined(drive + ":\\", parts, 2);
    }
    return Joined(root, parts, 0);
}

std::string CygwinRoot() {
    return ParentFolder(ProgramFolder());
}

} // namespace dbservice
