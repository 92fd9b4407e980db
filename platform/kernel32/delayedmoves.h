// Moves and deletions left for the next restart of the machine (MOVEFILE_DELAY_UNTIL_REBOOT).
//
// MoveFileExA hands every call with MOVEFILE_DELAY_UNTIL_REBOOT here, after it
// has refused the call on the Windows 95 family (which has no MoveFileExA) and
// before it has looked at the files, since a delayed move is only recorded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace k32 {

// Records the move of `from` to `to` (null: the deletion of `from`) for the next
// restart; `flags` are those given to MoveFileExA. TRUE on success, else FALSE
// with the last error set.
BOOL RecordDelayedMove(LPCSTR from, LPCSTR to, DWORD flags);

// Where the rename list is kept: a value of this key of HKEY_LOCAL_MACHINE.
extern const char* const sessionManagerKey;
extern const char* const renameListValue;
// The machine lock under which the rename list is read and changed.
extern const char* const renameListLockName;

// The list's texts as recorded, in pairs, without the empty text that closes it; nothing when
// the value is missing or unreadable.
std::vector<std::string> ReadRenameList(HKEY sessionManager);

} // namespace k32
