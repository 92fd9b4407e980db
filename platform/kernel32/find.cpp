// FindFirstFileA, FindNextFileA and FindClose: the entries of one directory that match a pattern.
#include "attributes.h"
#include "filepaths.h"
#include "handles.h"

#include "../host/errors.h"
#include "../host/faults.h"
#include "../host/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// A search's results, taken when it starts, as NTFS lists them: "." and ".." first,
// then by name without regard to case.
class FindObject : public k32::KernelObject {
  public:
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

bool Matches(const char* pattern, const char* name) {
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (Matches(pattern + 1, rest))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*name)
            return false;
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    return !*name;
}

// Windows' extra rules: "x.*" also matches "x" without an extension, and a
// trailing "." asks for names without one.
bool NameMatches(const std::string& pattern, const std::string& name) {
    if (Matches(pattern.c_str(), name.c_str()))
        return true;
    const size_t n = pattern.size();
    if (n >= 2 && pattern.compare(n - 2, 2, ".*") == 0)
        return Matches(pattern.substr(0, n - 2).c_str(), name.c_str());
    if (n >= 1 && pattern[n - 1] == '.' && name.find('.') == std::string::npos)
        return Matches(pattern.substr(0, n - 1).c_str(), name.c_str());
    return false;
}

FILETIME FileTimeOf(const struct timespec& t) {
    constexpr unsigned long long kEpochDifference = 11644473600ULL; // 1601 to 1970 in seconds
    unsigned long long ticks =
        (static_cast<unsigned long long>(t.tv_sec) + kEpochDifference) * 10000000ULL +
        static_cast<unsigned long long>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool Describe(const std::string& dir, const std::string& name, WIN32_FIND_DATAA& data) {
    std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat st;
    if (name.size() >= MAX_PATH || host::Stat(path.c_str(), &st) != 0)
        return false; // gone since it was listed, or a name Windows cannot hold
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = k32::AttributesOf(path, st);
    data.ftCreationTime = FileTimeOf(st.st_mtim); // the host keeps no creation time
    data.ftLastAccessTime = FileTimeOf(st.st_atim);
    data.ftLastWriteTime = FileTimeOf(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(st.st_size) >> 32);
        data.nFileSizeLow = static_cast<DWORD>(st.st_size);
    }
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
    return true;
}

bool ListOrder(const std::string& a, const std::string& b) {
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The matching names of a directory, or the error of listing it; the root of a drive has no
// "." and "..".
DWORD MatchingNames(const std::string& dir, const std::string& pattern,
                    std::vector<std::string>& names) {
    const std::string windowsForm = host::ToWindowsPath(dir);
    const bool root = dir == "/" || (windowsForm.size() == 3 && windowsForm[1] == ':');
    std::vector<std::string> all;
    if (!host::ListDirectory(dir, all))
        return host::Win32ErrorFromErrno(errno); // a directory the caller may not list, say
    for (const auto& name : all) {
        bool dots = name == "." || name == "..";
        if ((!dots || !root) && NameMatches(pattern, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), ListOrder);
    return 0;
}

// Splits "dir\pattern" (or "C:pattern", or "pattern") into the directory and the last component.
void SplitPattern(const std::string& text, std::string& dir, std::string& pattern) {
    size_t cut = text.find_last_of("\\/");
    if (cut == std::string::npos && text.size() >= 2 && text[1] == ':')
        cut = 1;
    dir = cut == std::string::npos ? "." : text.substr(0, cut + 1);
    pattern = cut == std::string::npos ? text : text.substr(cut + 1);
}

DWORD StartSearch(LPCSTR text, FindObject& search) {
    std::string ignored, dirText, pattern;
    if (!k32::HostPathArgument(text, ignored, true))
        return GetLastError();
    SplitPattern(text, dirText, pattern);
    if (dirText.find_first_of("*?") != std::string::npos)
        return ERROR_INVALID_NAME;
    if (pattern.empty())
        return ERROR_FILE_NOT_FOUND; // "dir\" names no entry
    std::string dir = host::ToHostPath(dirText);
    struct stat st;
    if (host::Stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    std::vector<std::string> names;
    if (DWORD error = MatchingNames(dir, pattern, names))
        return error;
    for (const auto& name : names) {
        WIN32_FIND_DATAA data;
        if (Describe(dir, name, data))
            search.entries.push_back(data);
    }
    return search.entries.empty() ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : 0;
}

} // namespace

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    auto search = std::make_shared<FindObject>();
    if (DWORD error = StartSearch(lpFileName, *search)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = search->entries[search->next++];
    HANDLE handle = k32::InsertHandle(search);
    return handle ? handle : INVALID_HANDLE_VALUE;
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto search = k32::LookupHandleAs<FindObject>(hFindFile);
    if (!search)
        return FALSE;
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = search->entries[search->next++];
    return TRUE;
}

extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
    if (!k32::LookupHandleAs<FindObject>(hFindFile))
        return FALSE;
    return k32::RemoveHandle(hFindFile);
}
