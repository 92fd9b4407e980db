// A program's message box and its shell "open" are seen by a test in another process.
#include <shellapi.h>
#include <windows.h>

#include "shelljournal.h"
#include "testmachine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>

W32_CHILD_ROLE(AsksAndOpens) {
    const int answer = MessageBoxA(nullptr, "Start the server now?\r\nIt may take a minute.",
                                   "Example", MB_YESNO | MB_ICONQUESTION);
    ShellExecuteA(nullptr, "open", "https://127.0.0.1:8443/login.jsp", nullptr, nullptr,
                  SW_SHOWMAXIMIZED);
    return answer;
}

TEST(Journals, AreReadByATestInAnotherProcess) {
    w32test::TestMachine m("opener = none\nmessagebox = IDNO\n");
    EXPECT_EQ(w32test::RunChild("AsksAndOpens"), IDNO);

    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Example");
    EXPECT_EQ(boxes[0].text, "Start the server now?\r\nIt may take a minute.");
    EXPECT_EQ(boxes[0].buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(boxes[0].icon, "question");
    EXPECT_EQ(boxes[0].defaultButton, IDYES);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_NE(boxes[0].process, static_cast<long>(getpid()));

    auto opened = shell::ReadShellJournal();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].verb, "open");
    EXPECT_EQ(opened[0].target, "https://127.0.0.1:8443/login.jsp");
    EXPECT_EQ(opened[0].show, SW_SHOWMAXIMIZED);
    EXPECT_EQ(opened[0].result, 42);
}
