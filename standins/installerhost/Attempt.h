// The installation attempt of a run: the machine noted before its first change, the library's
// error messages of its own steps noticed, and a failed attempt reported and rolled back.
//
// The library reports the failures of EntryPoint12 (its services) and of page 12's wait for the
// server only as message boxes and still lets the wizard finish; the host reads this process's
// boxes from the machine's record and counts those with the error icon, so that the restart
// offer (OK and Cancel, no icon) or a notice does not fail the run.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

class SetupScript;

// Notes the machine before the attempt's first change (the installation variables are set).
void BeginAttempt(const SetupScript& script);

// From here on the library's error messages count: the start of EntryPoint12.
void MarkLibraryStart();

// The library's error messages since MarkLibraryStart, each "caption: text", joined by "; ";
// empty when there were none (or the library's steps never started).
std::string LibraryErrors();

// Rolls the attempt back, then reports the failure with the kept logs on standard error and in
// the setup log, and in a message box owned by the window when a user is at it.
void FailAttempt(HWND owner, const std::string& reason, const SetupScript& script,
                 bool interactive);

} // namespace setup
