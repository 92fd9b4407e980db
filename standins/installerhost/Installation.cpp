// The installation proper: folders copied, templates filled in, server settings written.
#include "Installation.h"

#include "FileText.h"
#include "MachinePaths.h"
#include "SetupLog.h"
#include "SetupScript.h"
#include "Variables.h"

#include <windows.h>

namespace setup {
namespace {

// The steps build on each other through the variables and the installed files.
// SetInstallationVariables comes first, since the later steps expand references to what it sets;
// CopyDistribution then puts the folders in place, and FillTemplates rewrites files among them.
// WriteServerSettings records the result below these two keys. Each step that can fail stops at
// its first failure and passes the reason back in error; what was done up to then stays.
const char installationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";
const char serverKey[] = "SOFTWARE\\Ulmanor Software\\Vornat\\Server";

std::string ErrorText(const std::string& what, DWORD code) {
    return what + " (error " + std::to_string(code) + ")";
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Copies depth first, creating each target folder before its contents. Existing files are
// overwritten, and files found solely in the target are left alone.
bool CopyFolder(const std::string& from, const std::string& to, std::string& error) {
    if (!CreateFolderPath(to)) {
        error = ErrorText("cannot create the folder " + to, GetLastError());
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(from, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = ErrorText("cannot read the folder " + from, GetLastError());
        return false;
    }
    bool ok = true;
    do {
        const std::string name = found.cFileName;
        // In a do-while, continue goes on to the condition, so the search still advances; entering
        // "." would recurse into the same folder without end.
        if (name == "." || name == "..")
            continue;
        const std::string source = JoinPath(from, name), target = JoinPath(to, name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyFolder(source, target, error);
        } else if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
            error = ErrorText("cannot copy " + source + " to " + target, GetLastError());
            ok = false;
        }
    } while (ok && FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

bool SetText(HKEY key, const std::string& name, const std::string& value, std::string& error) {
    // The size of a REG_SZ value includes its terminating null, so "8080" is stored with 5 bytes.
    // Registry calls return their error code, so GetLastError is not used here.
    const LONG status =
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    if (status != ERROR_SUCCESS)
        error = ErrorText("cannot write the setting " + name, status);
    else
        LogLine("setting " + name + " = \"" + value + "\"");
    return status == ERROR_SUCCESS;
}

bool WriteValues(HKEY key, const ScriptEntries& entries, std::string& error) {
    for (const auto& entry : entries) {
        if (!SetText(key, entry.first, ExpandReferences(entry.second), error))
            return false;
    }
    return true;
}

// Opens the key when it exists already, with its values kept, and creates missing keys along the
// path. The caller closes the handle.
HKEY CreateKey(const char* path, std::string& error) {
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        error = ErrorText(std::string("cannot create the key HKLM\\") + path, status);
        return nullptr;
    }
    return key;
}

} // namespace

// Works upwards by recursion: for "C:\A\B" it first makes "C:\A", whose parent "C:" has 2
// characters and is not tried as a folder to create.
bool CreateFolderPath(const std::string& path) {
    if (path.empty() || IsFolder(path))
        return true;
    const std::string parent = FolderOf(path);
    if (!parent.empty() && parent != path && parent.size() > 2 && !CreateFolderPath(parent))
        return false;
    // A path ending in a separator, such as "C:\A\", has "C:\A" as its parent, so the folder
    // exists by now and ERROR_ALREADY_EXISTS counts as success.
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void SetInstallationVariables(const SetupScript& script) {
    // With "<Database>" at 2 this reads the section "Text 2".
    for (const auto& entry : script.Section("Text " + std::to_string(NumberVariable("<Database>"))))
        SetTextVariable(entry.first, entry.second);
    const std::string outside = OutsidePath(ExpandReferences("<InstallDir>"));
    SetTextVariable("<InstallDirHost>", outside);
    SetTextVariable("<InstallDirKey>", PathKey(outside));
}

bool CopyDistribution(const SetupScript& script, const std::string& distribution,
                      std::string& error) {
    for (const auto& folder : script.Section("Folders")) {
        const std::string from = JoinPath(distribution, folder.first);
        const std::string to = ExpandReferences(folder.second);
        // Checked before the copy because CopyFolder creates the target first; a missing source
        // would otherwise leave an empty target folder behind.
        if (!IsFolder(from)) {
            error = "the distribution has no folder " + from;
            return false;
        }
        LogLine("copying " + from + " to " + to);
        if (!CopyFolder(from, to, error))
            return false;
    }
    return true;
}

bool FillTemplates(const SetupScript& script, std::string& error) {
    for (const auto& entry : script.Section("Templates")) {
        const std::string path = ExpandReferences(entry.second);
        std::string text;
        // The expanded text replaces the template itself, so later changes to the variables do not
        // reach the file until CopyDistribution has put the template back.
        if (!ReadTextFile(path, text) || !WriteTextFile(path, ExpandReferences(text))) {
            error = ErrorText("cannot fill in " + path, GetLastError());
            return false;
        }
        LogLine("filled in " + path);
    }
    return true;
}

bool WriteServerSettings(const SetupScript& script, std::string& error) {
    HKEY server = CreateKey(serverKey, error);
    if (!server)
        return false;
    // A value of another database's section, left by an earlier installation, would win over
    // the chosen one (the server programs try MySQLBin first).
    for (int kind = 1; kind <= 9; ++kind) {
        // The chosen database's values are deleted too and written again below. The result is
        // ignored, since a value that is not there needs no deleting.
        for (const auto& entry : script.Section("Server " + std::to_string(kind)))
            RegDeleteValueA(server, entry.first.c_str());
    }
    const std::string database = "Server " + std::to_string(NumberVariable("<Database>"));
    // The database's section is written second, so its value wins when both sections name the same
    // one.
    bool ok = WriteValues(server, script.Section("Server"), error) &&
              WriteValues(server, script.Section(database), error);
    RegCloseKey(server);
    // The installation key is touched after the server settings have succeeded; otherwise error
    // still holds their failure.
    HKEY installation = ok ? CreateKey(installationKey, error) : nullptr;
    if (!installation)
        return false;
    ok = SetText(installation, "Directory", ExpandReferences("<InstallDir>"), error);
    RegCloseKey(installation);
    return ok;
}

} // namespace setup
