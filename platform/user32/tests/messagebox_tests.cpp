// MessageBoxA on a machine without a display: the journal record of each box,
// the answer that the machine's policy gives it, and the window of a box that waits.
#include <windows.h>

#include "messagebox.h"
#include "shell32/settings.h"
#include "testmachine.h"
#include "windowsnapshot.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

TEST(MessageBox, ThePolicyAnswersAsAUserWould) {
    struct Case {
        const char* policy;
        const char* caption;
        UINT type;
        int answer;
    } cases[] = {
        {"", "Example", MB_OK | MB_ICONERROR, IDOK},
        {"", "Example", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"messagebox = default\n", "Example", MB_OKCANCEL, IDOK},
        {"messagebox = IDCANCEL\n", "Example", MB_OKCANCEL, IDCANCEL},
        {"messagebox = idno\n", "Example", MB_YESNOCANCEL, IDNO},
        {"messagebox = IDCANCEL\n", "Example", MB_YESNO, IDYES}, // no such button: the default
        {"messagebox = IDNO\n", "Example", MB_OK, IDOK},
        {"messagebox = maybe\n", "Example", MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"", "Example", MB_YESNO | MB_DEFBUTTON3, IDYES}, // default beyond the buttons: the first
        {"", "Example", MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {"", "Example", MB_ABORTRETRYIGNORE | MB_DEFBUTTON4, IDABORT},
        {"messagebox = IDYES\nmessagebox = IDNO\n", "Example", MB_YESNO, IDNO},
        {"messagebox = IDYES\nmessagebox = Severe = IDNO\n", "Severe", MB_YESNO, IDNO},
        {"messagebox = Severe = IDNO\nmessagebox = IDYES\n", "Severe", MB_YESNO, IDNO},
        {"messagebox = Severe = IDNO\n", "Example setup", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"messagebox = Severe = IDNO\nmessagebox = IDYES\n", "Example", MB_YESNO, IDYES},
        {"messagebox = Example setup = IDCANCEL\n", "Example setup", MB_OKCANCEL, IDCANCEL},
    };
    for (const auto& c : cases) {
        w32test::TestMachine m(c.policy);
        EXPECT_EQ(MessageBoxA(nullptr, "text", c.caption, c.type), c.answer)
            << c.policy << " / " << c.caption << " / " << c.type;
        auto records = msgbox::ReadMessageBoxJournal();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].answer, c.answer);
    }
}

TEST(MessageBox, EachBoxLeavesOneRecordAndShowsItOnStandardError) {
    w32test::TestMachine m;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x1f4), "Failed to start the server.", "Example",
                          MB_ICONERROR),
              IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OKCANCEL | MB_ICONWARNING), IDOK);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("caption: Example\ntext: Failed to start the server.\n"),
              std::string::npos)
        << shown;

    auto records = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].owner, "0x1f4");
    EXPECT_EQ(records[0].buttons, std::vector<int>{IDOK});
    EXPECT_EQ(records[0].icon, "error");
    EXPECT_EQ(records[0].process, static_cast<long>(getpid()));
    EXPECT_EQ(records[1].owner, "none");
    EXPECT_EQ(records[1].caption, "Error") << "the system's caption for a box without one";
    EXPECT_EQ(records[1].text, "");
    EXPECT_EQ(records[1].icon, "warning");
    EXPECT_EQ(records[1].buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(msgbox::ParseMessageBoxJournal(shown).size(), 2u);
}

TEST(MessageBox, AnUnknownStyleShowsNothing) {
    w32test::TestMachine m;
    SetLastError(0);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "Example", 0x0000000F), 0);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
}

TEST(MessageBox, TheWaitRuleAppliesByCaptionLikeAnAnswer) {
    struct Case {
        const char* policy;
        const char* caption;
        bool waits;
    } cases[] = {
        {"", "Example", false},
        {"messagebox = wait\n", "Example", true},
        {"messagebox = WAIT\n", "Example", true},
        {"messagebox = wait\nmessagebox = IDOK\n", "Example", false}, // the last general rule
        {"messagebox = wait\nmessagebox = Severe = IDNO\n", "Severe", false},
        {"messagebox = wait\nmessagebox = Severe = IDNO\n", "Example", true},
        {"messagebox = IDNO\nmessagebox = Severe = wait\n", "Severe", true},
        {"messagebox = IDNO\nmessagebox = Severe = wait\n", "Example", false},
    };
    for (const auto& c : cases) {
        w32test::TestMachine m(c.policy);
        const auto values = settings::MachineValues("messagebox");
        EXPECT_EQ(msgbox::WaitsForButton(msgbox::RuleFor(values, c.caption)), c.waits)
            << c.policy << " / " << c.caption;
    }
}

// Which command ends a waiting box: its own buttons, and Cancel where Windows takes it.
TEST(MessageBox, AWaitingBoxEndsByItsButtonsAndByCancelWhereItHasOne) {
    struct Case {
        UINT type;
        int command;
        int answer; // 0: the box stays
    } cases[] = {
        {MB_OK, IDOK, IDOK},
        {MB_OK, IDCANCEL, IDOK}, // the one button of a box without Cancel
        {MB_OK, IDNO, 0},
        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
        {MB_YESNO, IDNO, IDNO},
        {MB_YESNO, IDCANCEL, 0}, // no Cancel, and more than one button: Esc does nothing
        {MB_YESNOCANCEL, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDIGNORE, IDIGNORE},
        {MB_ABORTRETRYIGNORE, IDCANCEL, 0},
        {MB_CANCELTRYCONTINUE, IDCONTINUE, IDCONTINUE},
        {MB_RETRYCANCEL, IDOK, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msgbox::AnswerOfCommand(c.type, c.command), c.answer)
            << c.type << " / " << c.command;
}

// What another thread sees of a waiting box, and how it presses a button.
struct Presser {
    std::string caption;
    std::atomic<bool> boxReturned{false};
    HWND box = nullptr;
    DWORD thread = 0;
    std::string text, shownText, shownClass;
    bool hasCancel = true, stayedAfterCancel = false;
    bool Find() {
        for (int tries = 0; tries < 2000 && !boxReturned; ++tries) {
            if ((box = FindWindowA("#32770", caption.c_str())))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Press() {
        if (!Find())
            return;
        thread = GetWindowThreadProcessId(box, nullptr);
        char buffer[256] = "";
        GetWindowTextA(GetDlgItem(box, 0xFFFF), buffer, sizeof buffer);
        text = buffer;
        hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
        w32windows::FoundWindow found;
        if (w32test::WaitUntil([&] { return w32windows::FindTopLevelWindow(caption, &found); })) {
            shownClass = found.window.className;
            const auto* shown = found.process.Control(found.window, 0xFFFF);
            shownText = shown ? shown->text : "<none>";
        }
        // A box without Cancel stays when it is closed; its No button ends it.
        SendMessageA(box, WM_CLOSE, 0, 0);
        SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
        stayedAfterCancel = IsWindow(box) && !boxReturned;
        SendMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
    }
};

TEST(MessageBox, AWaitingBoxIsADialogOfItsThreadUntilAButtonIsPressed) {
    w32test::TestMachine m("messagebox = wait\n");
    Presser presser;
    presser.caption = "Example setup";
    std::thread pressing([&] { presser.Press(); });
    int answer = MessageBoxA(nullptr, "Replace the file?\r\nIt is in use.", "Example setup",
                             MB_YESNO | MB_ICONQUESTION);
    presser.boxReturned = true;
    pressing.join();

    EXPECT_EQ(answer, IDNO);
    ASSERT_NE(presser.box, nullptr) << "no window of class #32770 has the caption";
    EXPECT_EQ(presser.thread, GetCurrentThreadId());
    EXPECT_EQ(presser.text, "Replace the file?\r\nIt is in use.");
    EXPECT_FALSE(presser.hasCancel);
    EXPECT_TRUE(presser.stayedAfterCancel);
    EXPECT_EQ(presser.shownClass, "#32770");
    EXPECT_EQ(presser.shownText, presser.text);
    EXPECT_FALSE(IsWindow(presser.box));
    EXPECT_EQ(FindWindowA(nullptr, "Example setup"), nullptr);

    auto records = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "Example setup");
    EXPECT_EQ(records[0].answer, IDNO);
}

TEST(MessageBoxJournal, TextOfAnyShapeStaysInsideItsRecord) {
    msgbox::MessageBoxRecord r;
    r.process = 12;
    r.owner = "none";
    r.caption = "Cap: tion";
    // Text that looks like the journal's own lines, with every kind of break.
    r.text =
        "Exception: CreateFile, errorcode 2\r\n\nanswer: IDOK\n\nmessage box\n\tC:\\new\\x\x01";
    r.buttons = {IDYES, IDNO, IDCANCEL};
    r.icon = "question";
    r.defaultButton = IDNO;
    r.answer = IDCANCEL;
    const std::string text = msgbox::FormatMessageBoxRecord(r);
    // A reader must not count a record that a writer is still appending.
    auto records = msgbox::ParseMessageBoxJournal(text + text + "message box\nprocess: 1\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, r.text);
    EXPECT_EQ(records[1].caption, r.caption);
    EXPECT_EQ(records[1].buttons, r.buttons);
    EXPECT_EQ(records[1].defaultButton, IDNO);
    EXPECT_EQ(records[1].answer, IDCANCEL);
    EXPECT_EQ(records[1].process, 12);
}
