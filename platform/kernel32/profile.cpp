// GetPrivateProfileStringA and WritePrivateProfileStringA on INI files of the machine.
#include "profile.h"

#include <windows.h>

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/paths.h"
#include "../host/text.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <strings.h>

namespace k32 {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// "[name]" -> name; empty when the line is no section header.
bool SectionName(const std::string& text, std::string& name) {
    std::string t = host::TrimSpace(text);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = host::TrimSpace(t.substr(1, close - 1));
    return true;
}

bool KeyOf(const std::string& text, std::string& key, std::string& value) {
    std::string t = host::TrimSpace(text);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = host::TrimSpace(t.substr(0, eq));
    value = host::TrimSpace(t.substr(eq + 1));
    // A value in matching quotes loses them, as the profile functions do.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

} // namespace

bool ProfileFile::Load(const std::string& hostPath) {
    lines_.clear();
    std::string content;
    if (!host::ReadWholeFile(hostPath, content))
        return false;
    std::istringstream in(content);
    std::string text, current;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::string name;
        if (SectionName(text, name))
            current = name;
        lines_.push_back({text, current});
    }
    return true;
}

bool ProfileFile::Save(const std::string& hostPath) const {
    std::string content;
    for (const auto& l : lines_)
        content += l.text + "\r\n";
    return host::ReplaceFileContent(hostPath, hostPath + ".w32tmp", content, 0666);
}

std::vector<std::string> ProfileFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& l : lines_) {
        std::string name;
        if (SectionName(l.text, name))
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> ProfileFile::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    for (const auto& l : lines_) {
        std::string key, value;
        if (SameName(l.section, section) && KeyOf(l.text, key, value))
            keys.push_back(key);
    }
    return keys;
}

std::vector<std::pair<std::string, std::string>>
ProfileFile::Entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& l : lines_) {
        std::string key, value;
        if (SameName(l.section, section) && KeyOf(l.text, key, value))
            entries.emplace_back(key, value);
    }
    return entries;
}

int ProfileFile::FindSectionHeader(const std::string& section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string name;
        if (SectionName(lines_[i].text, name) && SameName(name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int ProfileFile::FindKey(const std::string& section, const std::string& key) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string k, v;
        if (SameName(lines_[i].section, section) && KeyOf(lines_[i].text, k, v) && SameName(k, key))
            return static_cast<int>(i);
    }
    return -1;
}

bool ProfileFile::Get(const std::string& section, const std::string& key,
                      std::string& value) const {
    int i = FindKey(section, key);
    if (i < 0)
        return false;
    std::string k;
    return KeyOf(lines_[i].text, k, value);
}

void ProfileFile::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
    int i = FindKey(section, key);
    if (i >= 0) {
        // The key found in any case keeps its own spelling; only the value changes.
        std::string existing, old;
        KeyOf(lines_[i].text, existing, old);
        lines_[i].text = existing + "=" + value;
        return;
    }
    int header = FindSectionHeader(section);
    if (header < 0) {
        lines_.push_back({"[" + section + "]", section});
        lines_.push_back({key + "=" + value, section});
        return;
    }
    // After the last non-blank line of the section.
    size_t at = header + 1;
    for (size_t j = header + 1; j < lines_.size() && SameName(lines_[j].section, section); ++j)
        if (!host::TrimSpace(lines_[j].text).empty())
            at = j + 1;
    lines_.insert(lines_.begin() + at, Line{key + "=" + value, lines_[header].section});
}

void ProfileFile::RemoveKey(const std::string& section, const std::string& key) {
    int i = FindKey(section, key);
    if (i >= 0)
        lines_.erase(lines_.begin() + i);
}

void ProfileFile::RemoveSection(const std::string& section) {
    std::vector<Line> kept;
    for (const auto& l : lines_)
        if (!SameName(l.section, section))
            kept.push_back(l);
    lines_.swap(kept);
}

std::string ProfileHostPath(const char* fileName) {
    std::string name = fileName ? fileName : "win.ini";
    if (name.find_first_of("\\/:") == std::string::npos) {
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof windows);
        name = std::string(windows) + "\\" + name;
    }
    return host::ToHostPath(name);
}

} // namespace k32

namespace {

// Copies a list of names as NUL-separated texts ending in two NULs, cut to fit.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
    if (size < 2) {
        if (size == 1)
            out[0] = 0;
        return 0;
    }
    DWORD n = 0;
    for (const auto& name : names) {
        for (char c : name) {
            if (n >= size - 2) {
                out[n] = 0;
                out[n + 1] = 0;
                return size - 2;
            }
            out[n++] = c;
        }
        if (n >= size - 2) {
            out[n] = 0;
            out[n + 1] = 0;
            return size - 2;
        }
        out[n++] = 0;
    }
    out[n] = 0;
    return n;
}

DWORD CopyValue(const std::string& value, LPSTR out, DWORD size) {
    if (size == 0)
        return 0;
    DWORD n = static_cast<DWORD>(value.size());
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = 0;
    return n;
}

} // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR defaultValue,
                                                 LPSTR out, DWORD size, LPCSTR fileName) {
    k32::ProfileFile file;
    bool loaded = file.Load(k32::ProfileHostPath(fileName));
    SetLastError(loaded ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (!out)
        return 0;
    if (!app)
        return CopyList(file.Sections(), out, size);
    if (!key)
        return CopyList(file.Keys(app), out, size);
    std::string value;
    if (!file.Get(app, key, value)) {
        // The default loses trailing spaces, as on Windows.
        value = defaultValue ? defaultValue : "";
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    return CopyValue(value, out, size);
}

extern "C" BOOL WINAPI WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value,
                                                  LPCSTR fileName) {
    if (!app) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = k32::ProfileHostPath(fileName);
    k32::ProfileFile file;
    file.Load(path);
    if (!key)
        file.RemoveSection(app);
    else if (!value)
        file.RemoveKey(app, key);
    else
        file.Set(app, key, value);
    if (!file.Save(path)) {
        host::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
