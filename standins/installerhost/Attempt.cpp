// The installation attempt: its error messages noticed, its failure reported and rolled back.
#include "Attempt.h"

#include "MessageBoxRecords.h"
#include "Rollback.h"
#include "SetupLog.h"

namespace setup {
namespace {

// An attempt is held in this file's variables: BeginAttempt stores the machine's state for
// RollBack, and MarkLibraryStart stores how many message boxes there were. LibraryErrors looks
// only at later boxes, and FailAttempt undoes the attempt before it reports.
MachineBefore machineBefore;
bool begun = false, libraryStarted = false;
size_t boxesBeforeLibrary = 0;

std::string Joined(const std::vector<std::string>& items, const char* between) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

} // namespace

void BeginAttempt(const SetupScript& script) {
    machineBefore = LookAtMachine(script);
    begun = true;
}

void MarkLibraryStart() {
    boxesBeforeLibrary = MessageBoxesOfThisProcess().size();
    libraryStarted = true;
}

std::string LibraryErrors() {
    if (!libraryStarted)
        return "";
    const auto boxes = MessageBoxesOfThisProcess();
    std::vector<std::string> errors;
    // The old count is the index of the first new box: with 2 before and 5 now, boxes 2, 3 and 4
    // are examined.
    for (size_t at = boxesBeforeLibrary; at < boxes.size(); ++at) {
        if (boxes[at].IsError())
            errors.push_back(boxes[at].OneLine());
    }
    return Joined(errors, "; ");
}

void FailAttempt(HWND owner, const std::string& reason, const SetupScript& script,
                 bool interactive) {
    LogLine("the installation failed: " + reason + "; rolling back this attempt");
    // Rollback comes before the reports because they name the logs it kept and what it left.
    // Without BeginAttempt there is no earlier state to compare with, so nothing is undone and
    // just the setup log is listed.
    RollbackResult rollback;
    if (begun)
        rollback = RollBack(script, machineBefore);
    else
        rollback.keptLogs.push_back(SetupLogPath());
    const std::string logs = Joined(rollback.keptLogs, ", ");
    ReportError("the installation failed: " + reason + "; its logs: " + logs);
    if (rollback.left.empty())
        ReportError("the attempt is rolled back: nothing it made is left on the machine");
    else
        ReportError("the rollback left " + Joined(rollback.left, "; "));
    if (interactive)
        MessageBoxA(owner,
                    ("The installation failed: " + reason + "\r\n\r\nIts logs: " + logs).c_str(),
                    "Vornat Setup", MB_OK | MB_ICONERROR);
}

} // namespace setup
