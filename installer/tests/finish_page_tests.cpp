// Page 12 on the installer's own state: which flags hide the console check box, and the
// restart offer of a deferred file move.
#include "InstallerState.h"
#include "WizardPages.h"
#include "row_name.h"
#include "testmachine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

const int kOpenConsole = 55;
const int kLogView = 57;

INT_PTR CALLBACK PageProcedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// Page 12 with the flags as the installation sequence left them.
class FinishPage {
  public:
    FinishPage(bool ntFamily, bool serverStarted, bool rebootRequired) {
        installerState.ntFamily = ntFamily;
        installerState.serverStarted = serverStarted;
        installerState.rebootRequired = rebootRequired;
        page_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(12), nullptr,
                                   PageProcedure, 0);
        EXPECT_NE(page_, nullptr);
        EXPECT_EQ(DispatchPageMessage(page_, WM_INITDIALOG, 0, 12), 0);
    }
    ~FinishPage() { DestroyWindow(page_); }
    HWND Page() const { return page_; }
    bool Visible(int control) const { return IsWindowVisible(GetDlgItem(page_, control)) != 0; }
    LONG Finish() { return DispatchPageMessage(page_, WM_COMMAND, MAKEWPARAM(1, 0), 12); }

  private:
    HWND page_ = nullptr;
};

struct BoxCase {
    const char* name;
    bool ntFamily;
    bool serverStarted;
    bool rebootRequired;
    bool shown;
};

const BoxCase kBoxCases[] = {
    {"ServiceStarted", true, true, false, true},
    {"ServiceNotStarted", true, false, false, false},
    {"ServiceStartedButRestartNeeded", true, true, true, false},
    {"Standalone", false, false, false, true},
    {"StandaloneRestartNeeded", false, false, true, false},
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ConsoleBox, IsHiddenWhereNoServerIsComingUp) {
    const BoxCase& c = GetParam();
    w32test::TestMachine machine;
    FinishPage page(c.ntFamily, c.serverStarted, c.rebootRequired);
    EXPECT_EQ(page.Visible(kOpenConsole), c.shown);
    EXPECT_FALSE(page.Visible(kLogView));
    EXPECT_TRUE(page.Visible(12));
}

INSTANTIATE_TEST_SUITE_P(Page12, ConsoleBox, ::testing::ValuesIn(kBoxCases),
                         installertest::RowName());

TEST(FinishPage, WithoutARestartOrTheBoxTheHostFinishesSilently) {
    w32test::TestMachine machine;
    FinishPage page(true, true, false);
    CheckDlgButton(page.Page(), kOpenConsole, BST_UNCHECKED);
    EXPECT_EQ(page.Finish(), 0);
    // Back and other commands are the host's.
    EXPECT_EQ(DispatchPageMessage(page.Page(), WM_COMMAND, 3, 12), 0);
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
}

const char kRestartText[] = "Your computer must be rebooted before you can use Vornat. Click Ok "
                            "to reboot your computer now.";

// A file move left for the next restart, as the relocation of a held library leaves it.
void LeaveMoveForRestart(w32test::TestMachine& machine) {
    w32test::WriteHostFile(machine.HostPath("held.jar"), "jar");
    ASSERT_TRUE(MoveFileExA("C:\\held.jar", "C:\\moved.jar", MOVEFILE_DELAY_UNTIL_REBOOT))
        << GetLastError();
}

bool MoveCarriedOut() {
    return GetFileAttributesA("C:\\moved.jar") != INVALID_FILE_ATTRIBUTES &&
           GetFileAttributesA("C:\\held.jar") == INVALID_FILE_ATTRIBUTES;
}

// The installer's process is one of the machine's, which the restart ends.
W32_CHILD_ROLE(FinishWithRestart) {
    FinishPage page(true, false, true);
    return static_cast<int>(page.Finish());
}

TEST(FinishPage, ARestartAcceptedRestartsTheMachine) {
    w32test::TestMachine machine;
    LeaveMoveForRestart(machine);
    w32test::RunChild("FinishWithRestart");
    EXPECT_TRUE(MoveCarriedOut());
    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRestartText);
    EXPECT_EQ(boxes[0].answer, IDOK);
}

TEST(FinishPage, ARestartDeclinedDoesNothing) {
    w32test::TestMachine machine("messagebox = IDCANCEL\n");
    LeaveMoveForRestart(machine);
    FinishPage page(true, true, true);
    CheckDlgButton(page.Page(), kOpenConsole, BST_CHECKED); // the offer comes first
    EXPECT_EQ(page.Finish(), 0);
    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRestartText);
    EXPECT_EQ(boxes[0].caption, "Vornat");
    EXPECT_EQ(boxes[0].icon, "none");
    EXPECT_EQ(boxes[0].buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(boxes[0].answer, IDCANCEL);
    EXPECT_FALSE(MoveCarriedOut());
}

} // namespace
