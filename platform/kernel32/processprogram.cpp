// Finding the program that CreateProcessA runs: extension, search order and the X.exe-to-X rule.
#include "processlaunch.h"

#include "../host/faults.h"
#include "../host/paths.h"

#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k32 {
namespace {

bool IsSlash(char c) {
    return c == '\\' || c == '/';
}

size_t NameStart(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

bool HasDirectoryPart(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

bool HasExtension(const std::string& name) {
    return name.find('.', NameStart(name)) != std::string::npos;
}

bool EndsWithExe(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

enum class Kind { Missing, File, Directory };

Kind KindOf(const std::string& hostPath) {
    struct stat st;
    if (host::Stat(hostPath.c_str(), &st) != 0)
        return Kind::Missing;
    return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::File;
}

// The program at one Windows (or host) path: the file itself, else its host twin without ".exe".
ProgramLookup Probe(const std::string& path) {
    std::string host = host::ToHostPath(path);
    Kind kind = KindOf(host);
    if (kind == Kind::File)
        return {host, ERROR_SUCCESS};
    if (kind == Kind::Directory)
        return {"", ERROR_ACCESS_DENIED};
    if (EndsWithExe(path)) {
        std::string twin = host::ToHostPath(path.substr(0, path.size() - 4));
        if (KindOf(twin) == Kind::File)
            return {twin, ERROR_SUCCESS};
    }
    std::string dir = host.substr(0, host.find_last_of('/'));
    bool dirExists = dir.empty() || KindOf(dir) == Kind::Directory;
    return {"", static_cast<DWORD>(dirExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND)};
}

std::string ProgramDirectory() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.find_last_of('/'));
}

std::string CurrentDirectory() {
    char buf[4096];
    return host::Getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void AddSplit(std::vector<std::string>& out, const std::string& list, char separator) {
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(separator, start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs = {ProgramDirectory(), CurrentDirectory()};
    const char* path = std::getenv("PATH");
    std::vector<std::string> entries;
    AddSplit(entries, path ? path : "", ';');
    for (const auto& entry : entries) {
        if (entry[0] == '/')
            AddSplit(dirs, entry, ':');
        else
            dirs.push_back(entry);
    }
    return dirs;
}

} // namespace

ProgramLookup FindProgram(const std::string& name, bool isApplicationName) {
    if (name.empty())
        return {"", ERROR_PATH_NOT_FOUND};
    std::string file = name;
    if (!isApplicationName && !HasExtension(file))
        file += ".exe";
    if (isApplicationName || HasDirectoryPart(file))
        return Probe(file);
    for (const auto& dir : SearchDirectories()) {
        if (dir.empty())
            continue;
        ProgramLookup found = Probe(dir + (IsSlash(dir.back()) ? "" : "/") + file);
        if (found.error == ERROR_SUCCESS)
            return found;
    }
    return {"", ERROR_FILE_NOT_FOUND};
}

} // namespace k32
