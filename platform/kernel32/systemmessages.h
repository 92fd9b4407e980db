// The machine's English texts for Win32 error codes.
#pragma once

#include <windows.h>

namespace k32 {

// The system's text for a code, ending in ".\r\n"; null when the machine has none.
const char* SystemMessageText(DWORD code);

} // namespace k32
