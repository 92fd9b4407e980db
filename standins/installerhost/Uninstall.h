// The uninstall: what an installation put on the machine taken away again.
//
// In order: the services stopped and deleted, the installation's programs ended, the folders the
// script copies ([Folders]) deleted with the parents they leave empty, then the installation's
// keys and what is left of the services' keys. "<InstallDir>" is the folder the
// installation key's "Directory" names, or the script's default when there is no key.
#pragma once

#include <string>
#include <vector>

namespace setup {

class SetupScript;

// Exit code 0 when nothing of the installation is left, 1 with each remainder reported.
int Uninstall(const SetupScript& script);

// The folders the script copies into ([Folders]), their references expanded.
std::vector<std::string> ScriptFolders(const SetupScript& script);

// Deletes a folder with everything below it; true when it is gone (or never was).
bool RemoveFolderTree(const std::string& path);
// The same, again for a while: a database server told to end may still be writing its files.
bool RemoveFolderUntilGone(const std::string& path);

// Deletes the installation key (when asked), the keys of the named services, and the vendor's
// key once no product is left below it. Keys that stay are added to left.
void RemoveInstallationKeys(bool installationKey, const std::vector<std::string>& services,
                            std::vector<std::string>& left);

// Deletes a key of HKEY_LOCAL_MACHINE with its subkeys; true when it is gone (or never was).
bool RemoveMachineKey(const std::string& path);

} // namespace setup
