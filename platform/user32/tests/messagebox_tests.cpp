// MessageBoxA on a machine without a display: the journal record of each box
// and the answer that the machine's policy gives it.
#include <windows.h>

#include "messagebox.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>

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
