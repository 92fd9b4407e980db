// The progress window of a running installation sequence, read from another process through
// the window snapshots while a message box of the sequence waits for the user.
#include "installer_library.h"
#include "sequence_machine.h"
#include "user32/windowsnapshot.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using installertest::SequenceHost;
using w32windows::ProcessWindows;
using w32windows::WindowState;

const uint32_t kWhite = RGB(255, 255, 255);
const uint32_t kPanel = RGB(61, 102, 171);
const uint32_t kTopBand = RGB(0, 51, 112);
const uint32_t kButton = RGB(204, 205, 219);

// An installer host in a process of its own: the wizard's page and EntryPoint12 for MySQL.
W32_CHILD_ROLE(InstallerHost) {
    SequenceHost host;
    SequenceHost::texts["<InstallDir>"] = "C:\\Vornat";
    SequenceHost::texts["<JREHome>"] = "C:\\Java\\jre";
    SequenceHost::numbers["<Database>"] = 1;
    installertest::InstallerLibrary library;
    library.AdvancedEntry(host.Operations());
    HWND wizard = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(4), nullptr, nullptr, 0);
    return library.EntryPoint12(wizard) == 1 ? 0 : 1;
}

const WindowState* TopLevel(const ProcessWindows& process, const std::string& caption) {
    for (const WindowState* window : process.TopLevel())
        if (window->text == caption)
            return window;
    return nullptr;
}

void ExpectColors(const WindowState& control, unsigned message, uint32_t background) {
    SCOPED_TRACE("control " + std::to_string(control.id));
    EXPECT_TRUE(control.paint.painted);
    EXPECT_EQ(control.paint.message, message);
    EXPECT_TRUE(control.paint.answered);
    EXPECT_TRUE(control.paint.hasBrush);
    EXPECT_EQ(control.paint.brushColor, background);
    EXPECT_EQ(control.paint.bkColor, background);
    if (message == WM_CTLCOLORSTATIC) {
        EXPECT_EQ(control.paint.textColor, kWhite);
    }
}

TEST(ProgressWindow, ShowsItsStatusLineInItsColoursToAnotherProcessWhileABoxWaits) {
    installertest::SequenceMachine m("messagebox = wait\nclock = 10\n", true);
    ASSERT_TRUE(m.daemon->Ready()) << m.daemon->Answer();
    // A running MySQL Server cannot be started again: the sequence stops at the box that says so.
    ASSERT_TRUE(installertest::CreateTestService("MySQL Server", "mysql\\bin\\mysqld-nt.exe"));
    ASSERT_TRUE(installertest::StartTestService("MySQL Server"));
    w32test::Child host = w32test::StartChild("InstallerHost");
    ProcessWindows process;
    const WindowState* box = nullptr;
    const WindowState* progress = nullptr;
    ASSERT_TRUE(w32test::WaitUntil([&] {
        if (!w32windows::ReadProcess(host.pid, &process))
            return false;
        box = TopLevel(process, "Severe");
        progress = TopLevel(process, "Vornat Installation");
        return box && progress;
    }));
    const WindowState* wizard = TopLevel(process, "Database");
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(progress->owner, wizard->hwnd);
    EXPECT_EQ(box->owner, progress->hwnd);
    EXPECT_EQ(process.Control(*box, 0xFFFF)->text, "Couldn't start MySQL server");
    EXPECT_TRUE(progress->shown);
    EXPECT_EQ(progress->style & WS_SYSMENU, 0u);

    auto control = [&](int id) {
        static const WindowState missing;
        const WindowState* found = process.Control(*progress, id);
        return found ? *found : missing;
    };
    EXPECT_EQ(control(1015).text, "Starting MySQL Server...");
    EXPECT_FALSE(control(1015).Bold());
    EXPECT_EQ(control(1025).text, "Configuring components");
    EXPECT_EQ(control(1031).text, "Installing");
    HDC screen = GetDC(nullptr);
    const long height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    for (int id : {1025, 1031}) {
        EXPECT_TRUE(control(id).Bold()) << id;
        EXPECT_EQ(control(id).fontFace, "MS Sans Serif") << id;
        EXPECT_EQ(control(id).fontHeight, height) << id;
    }
    for (int id : {1022, 1015, 1025})
        ExpectColors(control(id), WM_CTLCOLORSTATIC, kPanel);
    for (int id : {1023, 1031})
        ExpectColors(control(id), WM_CTLCOLORSTATIC, kTopBand);
    ExpectColors(control(IDCANCEL), WM_CTLCOLORBTN, kButton);
    EXPECT_EQ(control(IDCANCEL).text, "&Cancel");
    EXPECT_FALSE(control(IDCANCEL).enabled);
    EXPECT_FALSE(control(1001).paint.answered) << "the pictures keep the system's colours";
    EXPECT_FALSE(control(1002).paint.answered);
    host.Kill();
    host.Wait();
}

} // namespace
