// Placeholder for the restart moves: refuses them until the real record of pending moves exists.
//
// This file is to be replaced as a whole by the implementation that keeps the
// machine's pending renames; until then a delayed move fails as an unsupported request.
#include "delayedmoves.h"

namespace k32 {

BOOL RecordDelayedMove(LPCSTR, LPCSTR, DWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // namespace k32
