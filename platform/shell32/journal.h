// The machine's journals: records that programs append below <prefix>/logs,
// for a person and for a test in another process to read.
//
// Values in a record are escaped so that a record keeps its shape whatever
// text it carries: a backslash is written "\\", a line feed "\n", a carriage
// return "\r", a tab "\t" and any other control byte "\xHH". Every other byte,
// quotes included, stands for itself.
#pragma once

#include <string>

namespace journal {

std::string Escape(const std::string& text);
std::string Unescape(const std::string& text);

// Host path of a journal: <prefix>/logs/<name>.
std::string JournalPath(const std::string& name);

// Appends one record to a journal with a single write, so that records of
// concurrent processes do not mix; false when it cannot be written.
bool Append(const std::string& name, const std::string& record);

} // namespace journal
