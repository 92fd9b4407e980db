// Whole text files read and written through the file API, and paths joined in the style of their
// folder.
#include "FileText.h"

#include <windows.h>

namespace setup {
namespace {

// The three file functions open a handle with the access and creation mode they need; the two
// writers pass it on to WriteAll, which closes it whatever the outcome.
bool WriteAll(HANDLE file, const std::string& text) {
    DWORD written = 0;
    // Empty text succeeds without a write, and a write that stores fewer bytes than asked counts
    // as a failure.
    const bool ok = text.empty() || (WriteFile(file, text.data(), static_cast<DWORD>(text.size()),
                                               &written, nullptr) &&
                                     written == text.size());
    CloseHandle(file);
    return ok;
}

} // namespace

bool ReadTextFile(const std::string& path, std::string& text) {
    // Sharing for writing lets a file be read while another program still has it open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    text.clear();
    char buffer[16384];
    DWORD got = 0;
    bool ok = true;
    // A successful read of 0 bytes marks the end: 20000 bytes arrive as 16384, 3616 and 0. After a
    // failed read, text holds what came before it.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return ok;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && WriteAll(file, text);
}

bool AppendTextFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // OPEN_ALWAYS starts at offset 0, so without this move the text would overwrite the beginning.
    SetFilePointer(file, 0, nullptr, FILE_END);
    return WriteAll(file, text);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    // The first character decides: "/opt" and "a" give "/opt/a", "C:\x" and "a" give "C:\x\a".
    const char separator = folder[0] == '/' ? '/' : '\\';
    const char last = folder[folder.size() - 1];
    if (last == '/' || last == '\\')
        return folder + name;
    return folder + separator + name;
}

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

} // namespace setup
