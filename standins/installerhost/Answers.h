// Unattended runs: an answer file fills each page through the same messages a user's typing
// and clicks send, then presses the page's button.
//
//   [Page 4]
//   text 70 = 8080        SetDlgItemTextA
//   select 59 = 0         CB_SETCURSEL, then WM_COMMAND CBN_SELCHANGE to the page
//   check 58 = 1          BM_SETCHECK, then WM_COMMAND BN_CLICKED to the page
//   wait file = <InstallDir>\bin\serverlog.txt   before the press, until the file exists
//   wait seconds = 120    the longest that wait lasts (real time); it then presses all the same
//   press = Next          Next, Back, Finish, Cancel or a control id; Next (Finish) by default
//
// A page without a section is answered with Next. Message boxes are answered by the machine's
// policy. A text typed into a password field is never logged.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

class SetupScript;

// Fills the page from its section and posts the button's WM_COMMAND to the page.
void AnswerPage(HWND window, int page, const SetupScript& answers);

// "caption: text" of the last message box this process showed since the last press, or empty.
std::string MessageSinceLastPress();

} // namespace setup
