// A failed installation attempt taken back: what the attempt made on the machine is removed
// again, what was there before it stays, and the logs that tell why it failed are kept.
//
// The machine is looked at once, before the first file is copied: which of the installation's
// services exist, which of the folders the script copies into ([Folders]) exist and what they
// hold, whether the installation and vendor keys exist, and which processes run. The rollback
// then, with the uninstall's own steps: stops and deletes the services the attempt created,
// ends the installation's programs that did not run before, copies the logs the script names
// ([Kept logs], name = file) next to the setup log as "<setup log name>-<name>", deletes the
// folders the attempt created (and what it added to folders that were there), and deletes the
// keys it created with the keys of its services.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace setup {

class SetupScript;

struct MachineBefore {
    std::vector<std::string> missingServices; // the installation's services that did not exist
    std::vector<std::string> folders;         // the script's folders, "<InstallDir>" expanded
    std::vector<std::string> createdFolders;  // the topmost folder the copy will create, each
    std::vector<std::string> existingFolders; // the script's folders that exist
    std::set<std::string> existingEntries;    // every path below those, in lower case
    bool installationKey = false, vendorKey = false;
    std::set<DWORD> processes;
};

// The machine before the attempt, with the installation variables set (the chosen folder).
MachineBefore LookAtMachine(const SetupScript& script);

struct RollbackResult {
    std::vector<std::string> keptLogs; // the copies made, setup log first
    std::vector<std::string> left;     // what could not be taken back
};

RollbackResult RollBack(const SetupScript& script, const MachineBefore& before);

} // namespace setup
