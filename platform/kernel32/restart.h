// What a restart of the machine does to files: the moves left for it.
#pragma once

#include <string>
#include <vector>

namespace k32 {

struct RestartReport {
    std::vector<std::string> done;   // "moved A -> B", "deleted A"
    std::vector<std::string> failed; // the same, with the reason
};

// Carries out the session manager's pending renames (NT family) and the [rename]
// section of wininit.ini (Windows 95/98/Me, which keeps the file as wininit.bak
// afterwards), then clears both, as the boot of either family does.
RestartReport CarryOutRestartMoves();

} // namespace k32
