// Message boxes on a machine without a display: the record each box leaves
// and the policy that answers it.
//
// Every MessageBoxA call appends one record to <prefix>/logs/messagebox.log
// and writes the same record to standard error. A record is a block of
// "key: value" lines in this order, ended by an empty line; values are escaped
// as journal.h describes, so that a text with line breaks stays on its line:
//
//   message box
//   process: 4711
//   owner: none                  (or the window handle, "0x1f4")
//   caption: Example
//   text: Failed to start the server.\r\nSecond line
//   buttons: IDYES IDNO
//   icon: error                  (none, error, question, warning, information)
//   default: IDYES
//   answer: IDNO
//
// The answer comes from machine.conf "messagebox = ..." lines:
//   messagebox = default              the box's default button (also without a line)
//   messagebox = IDNO                 that answer when the box has the button,
//                                     else the default button
//   messagebox = <caption> = IDNO     the same, for boxes with exactly that caption
// A caption rule wins over a general one; among rules of one kind the last wins.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace msgbox {

struct MessageBoxRecord {
    long process = 0;
    std::string owner, caption, text;
    std::vector<int> buttons;
    std::string icon;
    int defaultButton = 0;
    int answer = 0;
};

// The buttons of a box style in the order shown; empty for an unknown style.
std::vector<int> ButtonsOf(UINT type);
int DefaultButtonOf(UINT type);
std::string IconOf(UINT type);

// "IDNO" for IDNO; 0 for a name that is no answer.
std::string AnswerName(int answer);
int AnswerFromName(const std::string& name);

// The answer that the policy values give a box.
int ChooseAnswer(const std::vector<std::string>& policy, const std::string& caption, UINT type);

std::string FormatMessageBoxRecord(const MessageBoxRecord& record);
std::vector<MessageBoxRecord> ParseMessageBoxJournal(const std::string& text);

// Every record of the current machine's journal, oldest first.
std::vector<MessageBoxRecord> ReadMessageBoxJournal();

} // namespace msgbox
