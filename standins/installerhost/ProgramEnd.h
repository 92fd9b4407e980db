// The installation's running programs, ended by the uninstall before its files go.
#pragma once

#include <string>
#include <vector>

namespace setup {

// Asks a running VornatServer to shut down through its event, waits for the programs named by
// the files below the folders to end, and ends those still running. What cannot be ended is
// added to left.
void EndInstallationPrograms(const std::vector<std::string>& folders,
                             std::vector<std::string>& left);

} // namespace setup
