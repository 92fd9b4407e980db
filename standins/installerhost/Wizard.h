// The wizard of twelve pages: each page a dialog of its own, created anew at every entry and
// destroyed on leaving, whose messages reach the library's OnMessage before the host acts.
//
// Calling order: EntryPoint1 once, when page 3 is left forward for the first time (an answer of
// 0 ends the setup); OnMessage for WM_INITDIALOG and every WM_COMMAND of every page; Next
// (command 1) stays on the page when OnMessage answers non-zero; page 11 copies the files, writes
// the settings and calls EntryPoint12, then goes on to page 12; Finish there ends the wizard.
#pragma once

#include <string>

namespace setup {

class InstallerLibrary;
class SetupScript;

struct WizardRun {
    const InstallerLibrary* library = nullptr;
    const SetupScript* script = nullptr;
    std::string distribution;
    const SetupScript* answers = nullptr; // unattended when given
};

// Exit codes of the setup.
constexpr int kSetupDone = 0;
constexpr int kSetupFailed = 1;     // options, script, library or the installation itself
constexpr int kSetupCancelled = 2;  // Cancel confirmed
constexpr int kSetupRefused = 3;    // unattended: a page kept its Next
constexpr int kSetupNotStarted = 4; // EntryPoint1 answered 0

// Runs the wizard to its end; the exit code above.
int RunWizard(const WizardRun& run);

} // namespace setup
