// Security identifiers in their two forms, and the wide texts of the security functions.
//
// A SID's text is "S-1-<authority>-<sub>-...", its binary form a revision byte (1), a count of
// sub-authorities (at most 15), a 48-bit big-endian authority and the sub-authorities as 32-bit
// little-endian numbers: 8 + 4 * count bytes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace advapi {

// The binary form of a SID text; empty when the text is no SID.
std::vector<BYTE> SidFromText(const std::string& text);
// The text of a binary SID; empty when it is not a valid one.
std::string SidText(const void* sid);

// A wide text as ANSI (Windows-1252; characters it lacks become '?'); `count` characters, or up
// to the NUL when count is -1.
std::string NarrowText(const WCHAR* text, long count = -1);
// The ANSI text as UTF-16 units.
std::u16string WideText(const std::string& text);

} // namespace advapi
