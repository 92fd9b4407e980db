// Settings of machine.conf that the shell and the message boxes read
// ("opener = ...", "messagebox = ..."), read afresh on every call so that a
// test may change them while a program runs.
#pragma once

#include <string>
#include <vector>

namespace settings {

// Every value given for the key (compared without regard to case), in file order.
std::vector<std::string> MachineValues(const std::string& key);

// The last value given for the key, or the empty text.
std::string MachineValue(const std::string& key);

} // namespace settings
