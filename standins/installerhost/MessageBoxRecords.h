// The message boxes this process has shown, as the machine records them, so that an unattended
// run can name the library's message when a page refuses to go on, and any run can tell the
// library's error messages from its questions and notices.
#pragma once

#include <string>
#include <vector>

namespace setup {

struct ShownMessageBox {
    std::string caption, text; // as the box showed them
    std::string icon;          // "error", "warning", "question", "information" or "none"

    bool IsError() const { return icon == "error"; }
    // "caption: text" on one line, the text's line breaks made blanks.
    std::string OneLine() const;
};

// This process's records of <prefix>/logs/messagebox.log, oldest first; empty without a machine.
std::vector<ShownMessageBox> MessageBoxesOfThisProcess();

// The records of one process in a journal's text: blocks of "key: value" lines ended by an
// empty line, with the values escaped ("\\", "\n", "\r", "\t", "\xHH").
std::vector<ShownMessageBox> MessageBoxesOf(const std::string& journal, unsigned long process);

} // namespace setup
