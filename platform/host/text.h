// Small text helpers shared by the readers of the machine's settings files.
#pragma once

#include <string>

namespace host {

// The text without the blanks, tabs and line ends around it.
std::string TrimSpace(const std::string& text);

// The text escaped so that it keeps to one line of a log or journal: a backslash is written
// "\\", a line feed "\n", a carriage return "\r", a tab "\t" and any other control byte "\xHH".
std::string EscapeControls(const std::string& text);

} // namespace host
