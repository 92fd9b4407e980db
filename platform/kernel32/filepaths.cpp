// Path arguments and missing-path errors of the file functions.
#include "filepaths.h"

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/paths.h"

#include <cerrno>
#include <cstring>

namespace k32 {
namespace {
bool ForbiddenInName(unsigned char c, bool allowWildcards) {
    if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|')
        return true;
    return !allowWildcards && (c == '*' || c == '?');
}
} // namespace

bool HostPathArgument(LPCSTR path, std::string& hostPath, bool allowWildcards) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    for (const char* p = path; *p; ++p) {
        if (ForbiddenInName(static_cast<unsigned char>(*p), allowWildcards)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
    }
    hostPath = host::ToHostPath(path);
    return true;
}

std::string HostParent(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

DWORD MissingPathError(const std::string& hostPath) {
    struct stat st;
    if (host::Stat(HostParent(hostPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

DWORD StatHostPath(const std::string& hostPath, struct stat& st) {
    if (host::Stat(hostPath.c_str(), &st) == 0)
        return 0;
    if (errno == ENOENT)
        return MissingPathError(hostPath);
    if (errno == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    return host::Win32ErrorFromErrno(errno);
}

DWORD CopyPathOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || text.size() + 1 > size)
        return static_cast<DWORD>(text.size() + 1);
    std::memmove(buffer, text.c_str(), text.size() + 1); // the source may be the buffer itself
    return static_cast<DWORD>(text.size());
}

} // namespace k32
