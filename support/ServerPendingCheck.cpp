// VornatServer's check: both families, the shell loaded at run time with a fallback message.
#include "PendingInstallation.h"

const PendingInstallationVariant serverPendingCheck = {true, false, "conflicts\\jaxp.jar",
                                                       "conflicts\\parser.jar",
                                                       OpenRestartPageThroughShellLibrary};
