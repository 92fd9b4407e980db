// The text form of a process's window snapshot, shared by its writer and its readers.
//
// <prefix>/windows/<pid>.txt holds:
//
//   w32windows 1
//   pid 4711
//   start 123456            (the process's start time, so that a reused pid is not mistaken for it)
//   window hwnd=65552 parent=0 owner=0 class="#32770" kind=dialog id=0 ...
//
// one "window" line per window in creation order, of key=value fields; a value
// is a number or a quoted text with \\, \", \r, \n, \t and \xHH escapes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace w32windows {

std::string Quote(const std::string& text);

// The key=value fields of a line after its first word; false for a malformed line.
bool SplitFields(const std::string& line, std::vector<std::pair<std::string, std::string>>* fields);

// The start time of a live process (clock ticks since boot), or 0 when it is gone or a zombie.
unsigned long long ProcessStartTime(int pid);

} // namespace w32windows
