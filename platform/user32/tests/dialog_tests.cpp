// Dialogs from the module's templates: creation order, fonts, focus, colours, destruction.
#include "../windowsnapshot.h"
#include "dialogfixture.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

using namespace user32test;

namespace {

const w32windows::WindowState* Control(const w32windows::ProcessWindows& p, HWND dialog, int id) {
    for (const auto& w : p.windows)
        if (w.parent == reinterpret_cast<uintptr_t>(dialog) && w.id == id)
            return &w;
    return nullptr;
}

w32windows::ProcessWindows OwnWindows() {
    w32windows::ProcessWindows p;
    EXPECT_TRUE(w32windows::ReadProcess(getpid(), &p));
    return p;
}

TEST(Dialogs, CreateDialogParamFollowsTheTemplate) {
    w32test::TestMachine machine;
    HWND dialog = CreateProgress();
    ASSERT_NE(dialog, nullptr) << GetLastError();
    EXPECT_EQ(TextOf(dialog), "Test Startup");
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(seen.visibleAtInit); // shown only after WM_INITDIALOG

    // WM_SETFONT comes before WM_INITDIALOG; the log box is the first control that takes the focus.
    auto font = std::find(seen.messages.begin(), seen.messages.end(), UINT(WM_SETFONT));
    auto init = std::find(seen.messages.begin(), seen.messages.end(), UINT(WM_INITDIALOG));
    EXPECT_LT(font, init);
    HWND log = GetDlgItem(dialog, IDC_LOG);
    EXPECT_EQ(seen.initFocus, reinterpret_cast<WPARAM>(log));
    EXPECT_EQ(GetFocus(), log);

    struct Expect {
        int id;
        const char* className;
        const char* text;
        bool visible, enabled;
    } controls[] = {
        {IDCANCEL, "Button", "&Cancel", true, false},
        {IDC_PICTURE, "Static", "", true, true},
        {IDC_EXPLANATION, "Static", "Please wait...", true, true},
        {IDC_HEADING, "Static", "Heading", true, true},
        {IDC_LOG, "Edit", "", true, true},
        {IDC_LOG_LABEL, "Static", "Log:", false, true},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetParent(control), dialog);
        EXPECT_EQ(GetDlgCtrlID(control), c.id);
        EXPECT_EQ(TextOf(control), c.text);
        EXPECT_EQ(IsWindowVisible(control) != 0, c.visible);
        EXPECT_EQ(IsWindowEnabled(control) != 0, c.enabled);
    }
    EXPECT_NE(GetDlgItem(dialog, 0xFFFF), nullptr); // the etched line's -1, as a 16-bit id
    DestroyWindow(dialog);
}

TEST(Dialogs, TemplateFontGoesToEveryControlAndTheHeadingGetsTheBoldOne) {
    w32test::TestMachine machine;
    HWND dialog = CreateProgress();
    ASSERT_NE(dialog, nullptr);
    auto fontOf = [&](int id) {
        LOGFONTA lf{};
        HFONT f = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, id, WM_GETFONT, 0, 0));
        EXPECT_EQ(GetObjectA(f, sizeof lf, &lf), int(sizeof lf));
        return lf;
    };
    LOGFONTA body = fontOf(IDC_EXPLANATION), heading = fontOf(IDC_HEADING);
    EXPECT_STREQ(body.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(body.lfHeight, -11); // 8 points at 96 dots per inch
    EXPECT_EQ(body.lfWeight, FW_NORMAL);
    EXPECT_STREQ(heading.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(heading.lfHeight, -11);
    EXPECT_EQ(heading.lfWeight, FW_BOLD);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)),
              reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDC_LOG, WM_GETFONT, 0, 0)));

    HBITMAP picture = reinterpret_cast<HBITMAP>(
        SendDlgItemMessageA(dialog, IDC_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(picture, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    DestroyWindow(dialog);
}

TEST(Dialogs, PaintingAsksTheDialogForColoursAndRecordsTheAnswer) {
    w32test::TestMachine machine;
    HWND dialog = CreateProgress();
    ASSERT_NE(dialog, nullptr);
    auto p = OwnWindows();
    const auto* panel = Control(p, dialog, IDC_PANEL);
    const auto* log = Control(p, dialog, IDC_LOG);
    const auto* cancel = Control(p, dialog, IDCANCEL);
    const auto* label = Control(p, dialog, IDC_LOG_LABEL);
    ASSERT_TRUE(panel && log && cancel && label);

    for (const auto* white : {panel, log}) { // the read-only box asks as a static does
        EXPECT_TRUE(white->paint.painted);
        EXPECT_EQ(white->paint.message, unsigned(WM_CTLCOLORSTATIC));
        EXPECT_TRUE(white->paint.answered);
        EXPECT_EQ(white->paint.bkColor, RGB(255, 255, 255));
        EXPECT_EQ(white->paint.brushColor, RGB(255, 255, 255));
        EXPECT_EQ(white->paint.brushStock, WHITE_BRUSH);
    }
    EXPECT_EQ(cancel->paint.message, unsigned(WM_CTLCOLORBTN)); // unanswered: the dialog colour
    EXPECT_FALSE(cancel->paint.answered);
    EXPECT_EQ(cancel->paint.bkColor, GetSysColor(COLOR_3DFACE));
    EXPECT_FALSE(label->paint.painted); // hidden controls are not painted
    EXPECT_TRUE(Control(p, dialog, IDC_HEADING)->Bold());

    int questions = seen.colourQuestions;
    ShowWindow(GetDlgItem(dialog, IDC_LOG_LABEL), SW_SHOW);
    EXPECT_EQ(seen.colourQuestions, questions + 1);
    EXPECT_TRUE(Control(OwnWindows(), dialog, IDC_LOG_LABEL)->paint.painted);
    SetDlgItemTextA(dialog, IDC_LOG, "changed");
    EXPECT_EQ(seen.colourQuestions, questions + 2); // every change is painted again
    DestroyWindow(dialog);
}

TEST(Dialogs, DestroyWindowTakesTheControlsAndOnlyTheOwnerThreadMayCallIt) {
    w32test::TestMachine machine;
    HWND dialog = CreateProgress();
    ASSERT_NE(dialog, nullptr);
    HWND log = GetDlgItem(dialog, IDC_LOG);

    BOOL fromOther = TRUE;
    DWORD otherError = 0;
    std::thread([&] {
        fromOther = DestroyWindow(dialog);
        otherError = GetLastError();
    }).join();
    EXPECT_FALSE(fromOther);
    EXPECT_EQ(otherError, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(dialog));

    seen.messages.clear();
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(log));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_NE(std::find(seen.messages.begin(), seen.messages.end(), UINT(WM_DESTROY)),
              seen.messages.end());
    w32windows::ProcessWindows after;
    EXPECT_FALSE(w32windows::ReadProcess(getpid(), &after)); // no window left, no snapshot
    SetLastError(0);
    EXPECT_FALSE(SetDlgItemTextA(dialog, IDC_LOG, "x"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Dialogs, WindowsOfAnEndedThreadAreDestroyed) {
    w32test::TestMachine machine;
    HWND dialog = nullptr, log = nullptr;
    std::thread([&] {
        dialog = CreateProgress();
        log = GetDlgItem(dialog, IDC_LOG);
        EXPECT_TRUE(IsWindow(dialog));
    }).join();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(log));
    w32windows::ProcessWindows p;
    EXPECT_FALSE(
        w32windows::ReadProcess(getpid(), &p)); // the last window went, and its file with it
}

TEST(Dialogs, MissingTemplateFails) {
    w32test::TestMachine machine;
    SetLastError(0);
    EXPECT_EQ(
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), nullptr, FormProc, 0),
        nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

INT_PTR CALLBACK EndsAtOnce(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        EndDialog(dialog, 42);
    return message == WM_INITDIALOG;
}

TEST(Dialogs, DialogBoxRunsUntilEndDialogAndGivesItsResult) {
    w32test::TestMachine machine;
    HWND owner = CreateProgress();
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FORM), owner,
                              EndsAtOnce, 0),
              42);
    EXPECT_TRUE(IsWindowEnabled(owner)); // disabled only while the box ran
    EXPECT_EQ(FindWindowA(nullptr, "Form"), nullptr);
    DestroyWindow(owner);
}

TEST(Dialogs, CloseOnlyPressesAnEnabledCancelButton) {
    w32test::TestMachine machine;
    HWND progress = CreateProgress(), form = CreateForm();
    SendMessageA(progress, WM_CLOSE, 0, 0);
    SendMessageA(form, WM_CLOSE, 0, 0);
    MSG m;
    std::vector<HWND> pressed;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_COMMAND && LOWORD(m.wParam) == IDCANCEL)
            pressed.push_back(m.hwnd);
    EXPECT_EQ(pressed, std::vector<HWND>{form});
    EXPECT_TRUE(IsWindow(progress));
    DestroyWindow(progress);
    DestroyWindow(form);
}

} // namespace
