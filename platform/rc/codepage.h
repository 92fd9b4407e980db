// The system's ANSI code page (Windows-1252) and UTF-16, as resources store their texts.
#pragma once

#include <string>

namespace w32rc {

// Each ANSI byte as its UTF-16 code unit.
std::u16string AnsiToUtf16(const std::string& ansi);

// Each UTF-16 code unit as an ANSI byte; units the code page lacks become '?'.
std::string Utf16ToAnsi(const char16_t* text, size_t length);

} // namespace w32rc
