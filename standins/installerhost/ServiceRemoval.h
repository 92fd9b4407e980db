// The services an installation registers, stopped and deleted again by the uninstall.
#pragma once

#include <string>
#include <vector>

namespace setup {

// The services of both editions and both databases, the server first, as it depends on its
// database.
extern const char* const kInstallationServices[4];

// Stops each named service that exists, waits until it has stopped, and deletes it. Names that
// cannot be removed are added to left with the reason. A system without a service manager
// (Windows 95, 98, Me) has none to remove.
void RemoveServices(const std::vector<std::string>& names, std::vector<std::string>& left);

} // namespace setup
