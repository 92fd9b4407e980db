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
//   messagebox = wait                 no answer at once: the box waits for a button to be
//                                     pressed, as on a desktop (see below)
//   messagebox = <caption> = IDNO     the same, for boxes with exactly that caption
//   messagebox = <caption> = wait
// A caption rule wins over a general one; among rules of one kind the last wins.
//
// A box that waits is a window as on Windows: a top-level dialog of class "#32770" with the
// caption as its text, owned by the calling thread, with a static control holding the text
// (id 0xFFFF) and a push button per answer (the answer's id). It is listed by FindWindowA and in
// the window snapshot; MessageBoxA runs its modal loop, with the owner disabled, until a
// WM_COMMAND with one of its button ids comes (a BM_CLICK on a button, or a message another
// thread posts or sends). WM_CLOSE and IDCANCEL give IDCANCEL where the box has Cancel, IDOK in
// an MB_OK box, and nothing in the others. The record is journaled when the answer is known.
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

// The policy value that rules a box: the caption's own rule, else the general one, "default"
// without either.
std::string RuleFor(const std::vector<std::string>& policy, const std::string& caption);
// True for the rule that makes a box wait for its button.
constexpr char kWaitRule[] = "wait";
bool WaitsForButton(const std::string& rule);

// The answer that the policy values give a box that does not wait.
int ChooseAnswer(const std::vector<std::string>& policy, const std::string& caption, UINT type);

// The answer that a WM_COMMAND with that id gives a waiting box of the type; 0 when the box
// stays.
int AnswerOfCommand(UINT type, int command);

// Shows the box as a window and waits for its answer (see above); 0 when its thread's queue
// got WM_QUIT first.
int WaitForButton(HWND owner, const MessageBoxRecord& box, UINT type);

std::string FormatMessageBoxRecord(const MessageBoxRecord& record);
std::vector<MessageBoxRecord> ParseMessageBoxJournal(const std::string& text);

// Every record of the current machine's journal, oldest first.
std::vector<MessageBoxRecord> ReadMessageBoxJournal();

} // namespace msgbox
