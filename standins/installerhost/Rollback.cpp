// The rollback of a failed installation attempt: services, programs, files and keys it made.
#include "Rollback.h"

#include "FileText.h"
#include "FolderWalk.h"
#include "ProgramEnd.h"
#include "ServiceRemoval.h"
#include "SetupLog.h"
#include "SetupScript.h"
#include "Uninstall.h"
#include "Variables.h"

#include <windows.h>

#include <cctype>

namespace setup {
namespace {

// Records the machine's state before an installation attempt and uses that record to undo the
// attempt. LookAtMachine must run before anything is copied, since whatever it does not find then
// counts as made by the attempt. RollBack works through the record in a fixed order: services,
// programs, logs, folders, registry keys. A step that fails adds a line to the result's left list
// and the later steps still run.
const char kVendorKey[] = "SOFTWARE\\Ulmanor Software";
const char kInstallationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows compares paths without regard to case.
std::string Lower(std::string text) {
    // The cast matters for letters beyond ASCII, as tolower is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ServiceExists(SC_HANDLE manager, const char* name) {
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
    if (service)
        CloseServiceHandle(service);
    // Only a clear "does not exist" counts as missing. A service that cannot be opened for another
    // reason, such as denied access, counts as present, so the rollback leaves it alone.
    return service != nullptr || GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST;
}

// The installation's services that do not exist yet; none on a system without services.
std::vector<std::string> MissingServices() {
    std::vector<std::string> missing;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    // Without a manager the list is empty, and RollBack then skips the service step.
    if (!manager)
        return missing;
    for (const char* name : kInstallationServices) {
        if (!ServiceExists(manager, name))
            missing.push_back(name);
    }
    CloseServiceHandle(manager);
    return missing;
}

// The highest folder of the path that does not exist, or empty when the path exists.
std::string TopMissingFolder(const std::string& path) {
    std::string top;
    // Climbs until a folder exists: with only "C:\A" present, "C:\A\B\C" gives "C:\A\B". The size
    // test stops the climb at the bare drive "C:".
    for (std::string folder = path; folder.size() > 2 && !Exists(folder); folder = FolderOf(folder))
        top = folder;
    return top;
}

// What the attempt added below a folder that was there: removed, the rest left as it was.
void RemoveAdded(const std::string& folder, const std::set<std::string>& before,
                 std::vector<std::string>& left) {
    WalkFolder(folder, [&](const std::string& path, bool isFolder) {
        // The lookup works because LookAtMachine stored its paths from the same walk, lowered the
        // same way. A folder that was there may still hold new files, so the walk goes on.
        if (before.count(Lower(path)))
            return true;
        // DeleteFileA refuses read-only files, so the attributes are reset first. A file that is
        // already gone counts as removed.
        const bool removed = isFolder ? RemoveFolderUntilGone(path)
                                      : (SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL),
                                         DeleteFileA(path.c_str()) || !Exists(path));
        if (!removed)
            left.push_back(path + " cannot be removed");
        return false;
    });
}

// The logs named by the script, copied next to the setup log before the files go.
std::vector<std::string> KeepLogs(const SetupScript& script) {
    std::vector<std::string> kept = {SetupLogPath()};
    std::string base = SetupLogPath();
    const size_t dot = base.find_last_of('.');
    // Cuts the extension only when the dot is in the file name and not its first character.
    // "C:\Temp\setup.log" becomes "C:\Temp\setup", so an entry named "db" is copied to
    // "C:\Temp\setup-db"; the dot in "C:\my.dir\setup" is left alone.
    if (dot != std::string::npos && dot > base.find_last_of("\\/") + 1)
        base.erase(dot);
    for (const auto& entry : script.Section("Kept logs")) {
        const std::string from = ExpandReferences(entry.second), to = base + "-" + entry.first;
        // A log that was never written is passed over, and a copy from an earlier attempt is
        // overwritten.
        if (Exists(from) && CopyFileA(from.c_str(), to.c_str(), FALSE))
            kept.push_back(to);
    }
    return kept;
}

} // namespace

MachineBefore LookAtMachine(const SetupScript& script) {
    MachineBefore before;
    before.missingServices = MissingServices();
    before.folders = ScriptFolders(script);
    for (const auto& folder : before.folders) {
        const std::string top = TopMissingFolder(folder);
        if (!top.empty()) {
            // The topmost missing folder is kept rather than the script's own, so that the parents
            // created on the way go too.
            before.createdFolders.push_back(top);
            continue;
        }
        before.existingFolders.push_back(folder);
        WalkFolder(folder, [&](const std::string& path, bool) {
            before.existingEntries.insert(Lower(path));
            return true;
        });
    }
    before.installationKey = KeyExists(kInstallationKey);
    before.vendorKey = KeyExists(kVendorKey);
    before.processes = RunningProcesses();
    return before;
}

RollbackResult RollBack(const SetupScript& script, const MachineBefore& before) {
    RollbackResult result;
    if (!before.missingServices.empty()) {
        LogLine("rollback: stopping and deleting the services this attempt created");
        RemoveServices(before.missingServices, result.left);
    }
    LogLine("rollback: ending the programs this attempt started");
    // This has to come before the folders are removed, because the programs are recognised by the
    // names of the files still in them. Processes that ran before the attempt are spared.
    EndInstallationPrograms(before.folders, result.left, before.processes);
    // Copied after the programs have ended, so that their last lines are included, and before the
    // folders holding the logs may go.
    result.keptLogs = KeepLogs(script);
    for (const auto& folder : before.createdFolders) {
        LogLine("rollback: removing " + folder);
        if (!RemoveFolderUntilGone(folder))
            result.left.push_back(folder + " cannot be removed");
    }
    for (const auto& folder : before.existingFolders) {
        LogLine("rollback: removing what this attempt added to " + folder);
        RemoveAdded(folder, before.existingEntries, result.left);
    }
    LogLine("rollback: removing the settings this attempt wrote");
    RemoveInstallationKeys(!before.installationKey, before.missingServices, result.left);
    // The uninstall's step takes an empty vendor's key along; one that was there stays.
    HKEY vendor = nullptr;
    // RegCreateKeyExA opens the key if it is still there and creates it if it is gone, so one call
    // covers both cases.
    if (before.vendorKey && RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVendorKey, 0, nullptr, 0, KEY_READ,
                                            nullptr, &vendor, nullptr) == ERROR_SUCCESS)
        RegCloseKey(vendor);
    for (const auto& remainder : result.left)
        LogLine("rollback left " + remainder);
    return result;
}

} // namespace setup
