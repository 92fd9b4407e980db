// The uninstall: services, programs, files and keys of an installation removed in that order.
#include "Uninstall.h"

#include "FileText.h"
#include "ProgramEnd.h"
#include "ServiceRemoval.h"
#include "SetupLog.h"
#include "SetupScript.h"
#include "Variables.h"

#include <windows.h>

namespace setup {
namespace {

// Removes an installation in stages that do not stop at a failure: what cannot be removed is added
// to a shared list called left, and Uninstall reports that list at the end and derives its exit
// code from it. The folders are worked out first, because the installed directory is read from a
// registry key that the last stage deletes. Services and programs end before the folders are
// touched, since Windows does not delete the file of a running program. Folder and key removal are
// both recursive and judge success by whether the thing is gone, so a repeated run passes over
// what is already removed.
const char kVendorKey[] = "SOFTWARE\\Ulmanor Software";
const char kInstallationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
// A database server that has been told to end may still write its files for a while: a folder
// is removed again until it is gone, this many times, this long apart.
const int kRemoveAttempts = 40;
const DWORD kRemovePauseMs = 250;

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Progress for a user at the terminal, and the same line in the log.
void Step(const std::string& line) {
    DWORD written = 0;
    const std::string text = "VornatSetup: " + line + "\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    LogLine(line);
}

// Empty when the key or its value is missing, is not a REG_SZ or does not fit the buffer; the
// script's own default for the folder then stays in force.
std::string InstalledDirectory() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char text[MAX_PATH] = "";
    // One byte less than the zeroed buffer, since a registry string may be stored without its
    // terminator; the last byte then ends it.
    DWORD size = sizeof text - 1, type = 0;
    const LONG status =
        RegQueryValueExA(key, "Directory", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "";
}

// The installation's folders, with "<InstallDir>" the installed one.
std::vector<std::string> InstalledPaths(const SetupScript& script) {
    // The variable has to be set before ScriptFolders expands the paths, or they would point to
    // the script's default folder instead of the installed one.
    const std::string installed = InstalledDirectory();
    if (!installed.empty())
        SetTextVariable("<InstallDir>", installed);
    return ScriptFolders(script);
}

// The folders above a removed one that the setup made for it go too; one that holds anything
// else stays, as RemoveDirectoryA leaves a folder that is not empty.
void RemoveEmptyParents(const std::string& path) {
    for (std::string parent = FolderOf(path); parent.size() > 3; parent = FolderOf(parent)) {
        if (!RemoveDirectoryA(parent.c_str()))
            return;
    }
}

// Asking for the subkey at index 0 is enough to know whether there is one. A key that cannot be
// opened counts as having none.
bool HasSubkeys(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char name[256];
    DWORD size = sizeof name;
    const bool has =
        RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return has;
}

} // namespace

// The paths depend on the variables' values at the time of the call. An entry that expands to
// nothing is left out.
std::vector<std::string> ScriptFolders(const SetupScript& script) {
    std::vector<std::string> paths;
    for (const auto& entry : script.Section("Folders")) {
        const std::string path = ExpandReferences(entry.second);
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}

// The first try comes at once and up to 39 more follow, each after a 250 ms pause, so a folder
// that never goes costs about 9.75 seconds of waiting. Each try deletes what it can, so the later
// ones have less to do.
bool RemoveFolderUntilGone(const std::string& path) {
    bool removed = RemoveFolderTree(path);
    for (int attempt = 1; !removed && attempt < kRemoveAttempts; ++attempt) {
        Sleep(kRemovePauseMs);
        removed = RemoveFolderTree(path);
    }
    return removed;
}

// Every key is tried even when an earlier one stays. The vendor's key is looked at last, because
// the installation key is itself a subkey of it.
void RemoveInstallationKeys(bool installationKey, const std::vector<std::string>& services,
                            std::vector<std::string>& left) {
    std::vector<std::string> keys;
    if (installationKey)
        keys.push_back(kInstallationKey);
    for (const auto& service : services)
        keys.push_back(std::string(kServicesKey) + "\\" + service);
    for (const auto& key : keys) {
        if (!RemoveMachineKey(key))
            left.push_back("the key HKLM\\" + key + " cannot be deleted");
    }
    // The vendor's key goes with its last product.
    if (!HasSubkeys(kVendorKey))
        RemoveMachineKey(kVendorKey);
}

bool RemoveFolderTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(path, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName, inner = JoinPath(path, name);
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The result can be ignored: whatever stays inside keeps this folder from being
                // removed, and the check at the end sees that.
                RemoveFolderTree(inner);
            } else {
                // DeleteFileA refuses a read-only file, so its attributes are reset first.
                SetFileAttributesA(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(inner.c_str());
            }
        } while (FindNextFileA(search, &found));
        // An open search holds the folder, so it must be closed before RemoveDirectoryA.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
    return !Exists(path);
}

// RegDeleteKeyA does not delete a key that has subkeys, so these go first, by recursion.
bool RemoveMachineKey(const std::string& path) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    char name[256];
    for (;;) {
        // RegEnumKeyExA overwrites size with the length of the name, so it is set again on each
        // pass. The index stays 0 because each pass deletes the first subkey and the next one
        // moves up. A subkey that cannot be deleted ends the loop; the delete below then fails and
        // the caller gets false.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS ||
            !RemoveMachineKey(path + "\\" + name))
            break;
    }
    // A key deleted while a handle to it is open lingers until that handle is closed.
    RegCloseKey(key);
    status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

int Uninstall(const SetupScript& script) {
    std::vector<std::string> left;
    const std::vector<std::string> paths = InstalledPaths(script);
    Step("uninstall: stopping and deleting the services");
    RemoveServices({std::begin(kInstallationServices), std::end(kInstallationServices)}, left);
    Step("uninstall: ending the installation's programs");
    EndInstallationPrograms(paths, left);
    // A folder that is not there is skipped along with its parents, so they are not cleaned up on
    // its account.
    for (const auto& path : paths) {
        if (!Exists(path))
            continue;
        Step("uninstall: removing " + path);
        if (!RemoveFolderUntilGone(path))
            left.push_back(path + " cannot be removed");
        else
            RemoveEmptyParents(path);
    }
    Step("uninstall: removing the settings");
    RemoveInstallationKeys(
        true, {std::begin(kInstallationServices), std::end(kInstallationServices)}, left);
    for (const auto& remainder : left)
        ReportError("uninstall left " + remainder);
    Step(left.empty() ? "uninstall: done, nothing of the installation is left"
                      : "uninstall: incomplete");
    return left.empty() ? 0 : 1;
}

} // namespace setup
