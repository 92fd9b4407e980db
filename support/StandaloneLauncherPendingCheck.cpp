// StandaloneLauncher's check: short search paths in the rename list, and wininit.ini
// entries that name the libraries directly below the installation directory.
#include "PendingInstallation.h"

const PendingInstallationVariant standaloneLauncherPendingCheck = {
    true, true, "jaxp.jar", "parser.jar", OpenRestartPageLinked};
