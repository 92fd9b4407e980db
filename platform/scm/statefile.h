// The daemon's state file, <prefix>/scm/state: the runs and statuses a restarted daemon takes up.
//
// Only the administrator may read it (it holds the services' tokens). It is
// written whole to a temporary file and renamed over the old one, so a daemon
// killed at any moment leaves the state before or after its last change.
#pragma once

#include "runtime.h"

namespace scm {

// Lock held.
void SaveState(const Manager& manager);

// Fills the manager with the records of the file (before the daemon serves anyone).
void LoadState(Manager& manager);

} // namespace scm
