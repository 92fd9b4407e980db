// Small text helpers shared by the readers of the machine's settings files.
#pragma once

#include <string>

namespace host {

// The text without the blanks, tabs and line ends around it.
std::string TrimSpace(const std::string& text);

} // namespace host
