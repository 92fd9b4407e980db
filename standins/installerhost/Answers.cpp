// Unattended runs: the answer file's fields typed into a page, then its button pressed.
#include "Answers.h"

#include "AnswerWait.h"
#include "MessageBoxRecords.h"
#include "PageFields.h"
#include "SetupIds.h"
#include "SetupLog.h"
#include "SetupScript.h"
#include "Variables.h"

#include <cstdlib>

namespace setup {
namespace {

// AnswerPage takes a page's section line by line: Apply sets the fields, an optional wait follows,
// and the button press goes out last. Fields are set with SendMessage-style calls that return once
// handled, while the press is posted, so AnswerPage does not wait for the page to act on it. The
// count kept here is taken at the press, and MessageSinceLastPress compares it with the current
// record of boxes.
size_t boxesBeforePress = 0;

// CB_SETCURSEL and BM_SETCHECK change a control without notifying its parent, so Apply sends the
// notification itself; otherwise the page would not react to the new state.
void Notify(HWND window, int id, int code) {
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

int ButtonOf(const std::string& name) {
    if (lstrcmpiA(name.c_str(), "Next") == 0 || lstrcmpiA(name.c_str(), "Finish") == 0)
        return IDC_NEXT;
    if (lstrcmpiA(name.c_str(), "Back") == 0)
        return IDC_BACK;
    if (lstrcmpiA(name.c_str(), "Cancel") == 0)
        return IDC_CANCEL;
    // A name that matches none of the words is read as a control id, so "1014" presses control
    // 1014.
    return std::atoi(name.c_str());
}

// One "kind id = value" line; false when the line or its control is unknown.
bool Apply(HWND window, int page, const std::string& key, const std::string& value) {
    // For "text 70" the blank is at 4, giving kind "text" and id 70; a key without a blank is
    // taken whole as the kind, with id 0.
    const size_t blank = key.find(' ');
    const std::string kind = key.substr(0, blank);
    const int id = blank == std::string::npos ? 0 : std::atoi(key.c_str() + blank + 1);
    if (!GetDlgItem(window, id))
        return false;
    const std::string where =
        "page " + std::to_string(page) + ": " + kind + " " + std::to_string(id) + " = ";
    if (kind == "text") {
        // The value goes to HideInLog before the control receives it, because SetDlgItemTextA can
        // run the page's handlers before it returns.
        if (IsPasswordField(window, id))
            HideInLog(value);
        LogLine(where + (IsPasswordField(window, id) ? "(hidden)" : "\"" + value + "\""));
        return SetDlgItemTextA(window, id, value.c_str()) != FALSE;
    }
    if (kind == "select") {
        LogLine(where + value);
        const LRESULT result =
            SendDlgItemMessageA(window, id, CB_SETCURSEL, std::atoi(value.c_str()), 0);
        Notify(window, id, CBN_SELCHANGE);
        return result != CB_ERR;
    }
    if (kind == "check") {
        LogLine(where + value);
        SendDlgItemMessageA(window, id, BM_SETCHECK, std::atoi(value.c_str()) ? BST_CHECKED : 0, 0);
        Notify(window, id, BN_CLICKED);
        return true;
    }
    return false;
}

// Holds the press back until the file exists, as a person looking at the page would.
void WaitBeforePress(const std::string& section, const std::string& file, unsigned seconds) {
    const std::string path = ExpandReferences(file);
    LogLine(section + ": waiting up to " + std::to_string(seconds) + " s for " + path);
    if (WaitForFile(path, seconds))
        LogLine(section + ": " + path + " exists");
    else
        LogLine(section + ": " + path + " did not appear within " + std::to_string(seconds) +
                " s; the press goes on");
}

} // namespace

void AnswerPage(HWND window, int page, const SetupScript& answers) {
    const std::string section = "Page " + std::to_string(page);
    std::string press = "Next";
    std::string waitFile;
    unsigned waitSeconds = kPageWaitSeconds;
    // Field lines take effect as they are reached, whereas the press and the wait are only
    // remembered, so they may stand anywhere in the section; a repeated one overrides the earlier.
    for (const auto& entry : answers.Section(section)) {
        if (entry.first == "press")
            press = entry.second;
        else if (entry.first == "wait file")
            waitFile = entry.second;
        else if (entry.first == "wait seconds")
            waitSeconds = static_cast<unsigned>(std::strtoul(entry.second.c_str(), nullptr, 10));
        else if (!Apply(window, page, entry.first, entry.second))
            LogLine(section + ": the answer \"" + entry.first + "\" fits no control of the page");
    }
    if (!waitFile.empty())
        WaitBeforePress(section, waitFile, waitSeconds);
    const int button = ButtonOf(press);
    LogLine(section + ": press " + press);
    // Counted after the wait and before the post, so boxes shown while the page was filled do not
    // count as answers to this press.
    boxesBeforePress = MessageBoxesOfThisProcess().size();
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
}

std::string MessageSinceLastPress() {
    const auto boxes = MessageBoxesOfThisProcess();
    if (boxes.size() <= boxesBeforePress)
        return "";
    return boxes.back().OneLine();
}

} // namespace setup
