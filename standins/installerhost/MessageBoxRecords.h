// The message boxes this process has shown, as the machine records them, so that an unattended
// run can name the library's message when a page refuses to go on.
#pragma once

#include <string>
#include <vector>

namespace setup {

struct ShownMessageBox {
    std::string caption, text;
};

// This process's records of <prefix>/logs/messagebox.log, oldest first; empty without a machine.
std::vector<ShownMessageBox> MessageBoxesOfThisProcess();

// The records of one process in a journal's text: blocks of "key: value" lines ended by an
// empty line.
std::vector<ShownMessageBox> MessageBoxesOf(const std::string& journal, unsigned long process);

} // namespace setup
