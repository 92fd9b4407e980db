// Handing registry data to a caller's buffer, as every query and enumeration does.
#pragma once

#include <windows.h>

#include <string>

namespace advapi {

// Copies data to the buffer, setting *size to the data's size. Without a buffer
// only the size is given; a buffer too small gets nothing and ERROR_MORE_DATA.
LONG CopyData(const std::string& data, LPBYTE buffer, LPDWORD size);

// Copies a name with its NUL; *length in characters, without the NUL on success.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD length);

} // namespace advapi
