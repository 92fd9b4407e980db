// ServiceLauncher's check: the service edition runs only on the NT family, so the rename list
// alone.
#include "PendingInstallation.h"

const PendingInstallationVariant serviceLauncherPendingCheck = {
    false, false, "conflicts\\jaxp.jar", "conflicts\\parser.jar", OpenRestartPageLinked};
