// The installer state and its values at load.
#include "InstallerState.h"

InstallerState installerState = {
    nullptr, // hostOperations
    nullptr, // instance
    true,    // ntFamily
    3306,    // databasePort
    false,   // serverStarted
    false,   // rebootRequired
    false,   // passThroughPage9
    false,   // passThroughPage10
};
