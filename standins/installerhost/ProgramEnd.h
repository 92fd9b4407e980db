// The installation's running programs, ended by the uninstall before its files go.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace setup {

// The ids of the processes running now.
std::set<DWORD> RunningProcesses();

// Asks a running VornatServer to shut down through its event, waits for the programs named by
// the files below the folders to end, and ends those still running, except the spared ones
// (processes that ran before an installation attempt began). What cannot be ended is added to
// left.
void EndInstallationPrograms(const std::vector<std::string>& folders,
                             std::vector<std::string>& left,
                             const std::set<DWORD>& spared = std::set<DWORD>());

} // namespace setup
