// The restart of the machine, as Windows boots again: its programs end, the moves left for the
// restart are carried out, and its service control manager starts again with the automatic
// services.
//
// The manager is asked to stop and every other process of the machine is ended (SIGKILL), all
// but the caller and the processes it runs under (its parent and theirs), which wait for it
// rather than belong to the machine's session. A manager that ran before runs again after, its
// automatic services started as at a boot; a machine without one gets none. Only processes the
// caller may signal end: a caller other than the administrator ends its own user's alone.
#pragma once

#include "restart.h"

namespace k32 {

enum class MachineEnd { Restart, Shutdown };

// Ends the machine's programs; a restart then carries out the moves and starts the manager
// again. The report is that of the moves (empty for a shutdown).
RestartReport EndMachineSession(MachineEnd end);

} // namespace k32
