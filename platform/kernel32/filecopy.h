// Copying one file as CopyFileA does, for CopyFileA and for moves between devices.
#pragma once

#include <windows.h>

namespace k32 {

// Copies content, last-write time and attributes of `from` (Windows or host path)
// to `to`; 0 or the Win32 error. A destination left half-written is removed.
DWORD CopyOneFile(LPCSTR from, LPCSTR to, bool failIfExists);

} // namespace k32
