// The stand-ins' own folders and the log files their services write, since a service has no
// console.
#include "Files.h"

namespace dbservice {
namespace {

// The path without the separators it ends in.
std::string Trimmed(const std::string& path) {
    size_t end = path.find_last_not_of("\\/");
    return end == std::string::npos ? "" : path.substr(0, end + 1);
}

} // namespace

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string program(path, length < sizeof path ? length : 0);
    return program.substr(0, program.find_last_of("\\/") + 1);
}

std::string ParentFolder(const std::string& path) {
    std::string trimmed = Trimmed(path);
    size_t slash = trimmed.find_last_of("\\/");
    return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

std::string LastComponent(const std::string& path) {
    std::string trimmed = Trimmed(path);
    size_t slash = trimmed.find_last_of("\\/");
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// From the top down; a folder that exists already refuses with ERROR_ALREADY_EXISTS.
void CreateFoldersFor(const std::string& filePath) {
    size_t start = filePath.size() > 2 && filePath[1] == ':' ? 3 : 1;
    for (size_t slash = filePath.find_first_of("\\/", start); slash != std::string::npos;
         slash = filePath.find_first_of("\\/", slash + 1))
        CreateDirectoryA(filePath.substr(0, slash).c_str(), nullptr);
}

HANDLE OpenLogFile(const std::string& path) {
    CreateFoldersFor(path);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WriteLogLine(HANDLE log, const std::string& line) {
    std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void AppendLogLine(const std::string& path, const std::string& line) {
    HANDLE log = OpenLogFile(path);
    if (log == INVALID_HANDLE_VALUE)
        return;
    WriteLogLine(log, line);
    CloseHandle(log);
}

} // namespace dbservice
