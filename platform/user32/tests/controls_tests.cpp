// Control state: edit lines and scrolling, combo box items, check and radio buttons, texts and
// numbers.
#include "dialogfixture.h"

using namespace user32test;

namespace {

class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        form = CreateForm();
        progress = CreateProgress();
        ASSERT_TRUE(form && progress);
        commands.received.clear(); // the focus moves as the dialogs are made
    }
    void TearDown() override {
        DestroyWindow(form);
        DestroyWindow(progress);
    }
    LRESULT Send(HWND dialog, int id, UINT message, WPARAM w = 0, LPARAM l = 0) {
        return SendDlgItemMessageA(dialog, id, message, w, l);
    }
    w32test::TestMachine machine;
    HWND form = nullptr, progress = nullptr;
};

TEST_F(Controls, MultiLineEditCountsLinesAsWindowsDoes) {
    struct Case {
        const char* text;
        int lines;
    } cases[] = {
        {"", 1},           {"one", 1},      {"one\r\n", 2},
        {"one\r\ntwo", 2}, {"one\ntwo", 1}, {"one\r\n\r\nthree", 3},
        {"\r\n", 2},
    };
    for (const auto& c : cases) {
        SetDlgItemTextA(progress, IDC_LOG, c.text);
        EXPECT_EQ(Send(progress, IDC_LOG, EM_GETLINECOUNT), c.lines) << c.text;
        EXPECT_EQ(Send(form, IDC_SERVER, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text)), TRUE);
        EXPECT_EQ(Send(form, IDC_SERVER, EM_GETLINECOUNT), 1); // a single-line edit has one
    }
}

TEST_F(Controls, LineScrollMovesTheFirstVisibleLineWithinTheText) {
    std::string ten;
    for (int i = 1; i <= 10; ++i)
        ten += "line " + std::to_string(i) + (i < 10 ? "\r\n" : "");
    SetDlgItemTextA(progress, IDC_LOG, ten.c_str());
    int n = static_cast<int>(Send(progress, IDC_LOG, EM_GETLINECOUNT));
    ASSERT_EQ(n, 10);
    struct Step {
        LPARAM lines;
        int first;
    } steps[] = {{n - 3, 7}, {1, 8}, {100, 9}, {-2, 7}, {-100, 0}, {0, 0}};
    for (const auto& s : steps) {
        EXPECT_EQ(Send(progress, IDC_LOG, EM_LINESCROLL, 0, s.lines), TRUE);
        EXPECT_EQ(Send(progress, IDC_LOG, EM_GETFIRSTVISIBLELINE), s.first) << s.lines;
    }
    Send(progress, IDC_LOG, EM_LINESCROLL, 0, 5);
    SetDlgItemTextA(progress, IDC_LOG, "new text");
    EXPECT_EQ(Send(progress, IDC_LOG, EM_GETFIRSTVISIBLELINE), 0); // new text starts at its top
    EXPECT_EQ(Send(form, IDC_SERVER, EM_LINESCROLL, 0, 1), FALSE);
}

TEST_F(Controls, OnlySingleLineEditsReportTextSetByMessage) {
    SetDlgItemTextA(form, IDC_SERVER, "smtp");
    SetDlgItemTextA(progress, IDC_LOG, "log");
    std::vector<std::pair<WORD, WORD>> expected = {{IDC_SERVER, EN_UPDATE},
                                                   {IDC_SERVER, EN_CHANGE}};
    EXPECT_EQ(commands.received, expected);
}

TEST_F(Controls, TypedCharactersReplaceTheSelectionAsTheKeyboardDoes) {
    struct Step {
        UINT message;
        WPARAM w;
        LPARAM l;
        const char* text; // afterwards
        DWORD selStart, selEnd;
        std::vector<WORD> notes; // what the form's procedure is told
    } steps[] = {
        {WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"), "abc", 0, 0, {EN_UPDATE, EN_CHANGE}},
        {WM_CHAR, 'x', 1, "xabc", 1, 1, {EN_UPDATE, EN_CHANGE}}, // at the caret, at the start
        {EM_SETSEL, 0, -1, "xabc", 0, 4, {}},
        {WM_CHAR, 'y', 1, "y", 1, 1, {EN_UPDATE, EN_CHANGE}},
        {WM_CHAR, '\b', 1, "", 0, 0, {EN_UPDATE, EN_CHANGE}},
        {WM_CHAR, '\b', 1, "", 0, 0, {}}, // nothing before the caret
        {EM_REPLACESEL,
         0,
         reinterpret_cast<LPARAM>("hello"),
         "hello",
         5,
         5,
         {EN_UPDATE, EN_CHANGE}},
        {EM_SETSEL, 3, 1, "hello", 1, 3, {}},
        {EM_SETSEL, static_cast<WPARAM>(-1), 0, "hello", 3, 3, {}}, // no selection, caret stays
        {WM_CHAR, '\r', 1, "hello", 3, 3, {}},                      // one line only
        {WM_CHAR, 0x01, 1, "hello", 3, 3, {}},                      // Ctrl+A types nothing
        {EM_LIMITTEXT, 5, 0, "hello", 3, 3, {}},
        {WM_CHAR, 'z', 1, "hello", 3, 3, {EN_MAXTEXT}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.message) + " " + std::to_string(s.w));
        commands.received.clear();
        Send(form, IDC_SERVER, s.message, s.w, s.l);
        EXPECT_EQ(TextOf(GetDlgItem(form, IDC_SERVER)), s.text);
        DWORD start = 99, end = 99;
        LRESULT both = Send(form, IDC_SERVER, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                            reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, s.selStart);
        EXPECT_EQ(end, s.selEnd);
        EXPECT_EQ(both, static_cast<LRESULT>(MAKELONG(s.selStart, s.selEnd)));
        std::vector<WORD> notes;
        for (const auto& c : commands.received)
            notes.push_back(c.second);
        EXPECT_EQ(notes, s.notes);
    }
}

TEST_F(Controls, AMultiLineEditBreaksTheLineOnEnterAndTakesTheBreakBackWhole) {
    HWND log = GetDlgItem(progress, IDC_LOG);
    SetWindowTextA(log, "one\r\ntwo");
    SendMessageA(log, WM_CHAR, 'x', 1);
    EXPECT_EQ(TextOf(log), "one\r\ntwo") << "read-only";
    SendMessageA(log, EM_SETREADONLY, FALSE, 0);
    SendMessageA(log, EM_SETSEL, 5, 5); // after the line break
    SendMessageA(log, WM_CHAR, '\b', 1);
    EXPECT_EQ(TextOf(log), "onetwo");
    SendMessageA(log, WM_CHAR, '\n', 1);
    EXPECT_EQ(TextOf(log), "onetwo") << "a line feed is no key of its own";
    SendMessageA(log, WM_CHAR, '\r', 1);
    EXPECT_EQ(TextOf(log), "one\r\ntwo");
    EXPECT_EQ(SendMessageA(log, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(Controls, ComboBoxKeepsItemsAndSelection) {
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("MySQL")), 0);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("PostgreSQL")), 1);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_GETCOUNT), 2);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_SETCURSEL, 1), 1);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_GETCURSEL), 1);
    EXPECT_EQ(TextOf(GetDlgItem(form, IDC_CHOICE)), "PostgreSQL");
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_SETCURSEL, 2), CB_ERR); // out of range clears it
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_SETCURSEL, WPARAM(-1)), CB_ERR);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_FINDSTRINGEXACT, WPARAM(-1),
                   reinterpret_cast<LPARAM>("postgresql")),
              1);
    char item[32];
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item)), 5);
    EXPECT_STREQ(item, "MySQL");
    Send(form, IDC_CHOICE, CB_SETCURSEL, 1);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_DELETESTRING, 0), 1);
    EXPECT_EQ(Send(form, IDC_CHOICE, CB_GETCURSEL), 0); // the selected item moved up
    EXPECT_TRUE(commands.received.empty());             // setting the selection notifies no one
}

TEST_F(Controls, CheckBoxesAndRadioButtonsTakeClicksLikeAUsers) {
    EXPECT_EQ(Send(form, IDC_MAIL, BM_GETCHECK), BST_UNCHECKED);
    CheckDlgButton(form, IDC_MAIL, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(form, IDC_MAIL), UINT(BST_CHECKED));
    Send(form, IDC_MAIL, BM_CLICK);
    EXPECT_EQ(Send(form, IDC_MAIL, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(commands.received, (std::vector<std::pair<WORD, WORD>>{{IDC_MAIL, BN_CLICKED}}));

    EnableWindow(GetDlgItem(form, IDC_MAIL), FALSE);
    Send(form, IDC_MAIL, BM_CLICK);
    EXPECT_EQ(Send(form, IDC_MAIL, BM_GETCHECK), BST_UNCHECKED); // a disabled box takes no click
    EXPECT_EQ(commands.received.size(), 1u);

    Send(form, IDC_C, BM_CLICK);
    Send(form, IDC_A, BM_CLICK);
    Send(form, IDC_B, BM_CLICK);
    EXPECT_EQ(IsDlgButtonChecked(form, IDC_A), 0u); // B took over within its group
    EXPECT_EQ(IsDlgButtonChecked(form, IDC_B), 1u);
    EXPECT_EQ(IsDlgButtonChecked(form, IDC_C), 1u); // a group of its own
    EXPECT_EQ(Send(form, IDOK, BM_GETCHECK), 0);    // push buttons have no check
}

TEST_F(Controls, TextsAreCutToTheBufferAndMissingItemsFail) {
    SetDlgItemTextA(form, IDC_SERVER, "mail.example.org");
    char text[8];
    EXPECT_EQ(GetDlgItemTextA(form, IDC_SERVER, text, sizeof text), 7u);
    EXPECT_STREQ(text, "mail.ex");
    EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(form, IDC_SERVER)), 16);
    SetLastError(0);
    EXPECT_FALSE(SetDlgItemTextA(form, 4242, "x"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CONTROL_ID_NOT_FOUND));
    text[0] = 'x';
    EXPECT_EQ(GetDlgItemTextA(form, 4242, text, sizeof text), 0u);
    EXPECT_EQ(text[0], 0);

    struct Case {
        const char* text;
        BOOL sign, ok;
        UINT value;
    } numbers[] = {{"8080", FALSE, TRUE, 8080},  {" 42 ", FALSE, TRUE, 42},
                   {"-1", TRUE, TRUE, UINT(-1)}, {"-1", FALSE, FALSE, 0},
                   {"12ab", FALSE, FALSE, 0},    {"", FALSE, FALSE, 0}};
    for (const auto& n : numbers) {
        SetDlgItemTextA(form, IDC_SERVER, n.text);
        BOOL ok = !n.ok;
        EXPECT_EQ(GetDlgItemInt(form, IDC_SERVER, &ok, n.sign), n.value) << n.text;
        EXPECT_EQ(ok, n.ok) << n.text;
    }
}

TEST_F(Controls, ShowEnableAndFocusAnswerThePreviousState) {
    HWND server = GetDlgItem(form, IDC_SERVER);
    EXPECT_FALSE(IsWindowVisible(server)); // the form was made without WS_VISIBLE
    EXPECT_NE(ShowWindow(form, SW_SHOW), TRUE);
    EXPECT_TRUE(IsWindowVisible(server));
    EXPECT_NE(ShowWindow(server, SW_HIDE), FALSE);
    EXPECT_FALSE(IsWindowVisible(server));
    EXPECT_EQ(ShowWindow(server, SW_HIDE), FALSE);

    EXPECT_FALSE(EnableWindow(server, FALSE)); // was enabled
    EXPECT_TRUE(EnableWindow(server, FALSE));  // already disabled
    EXPECT_TRUE(EnableWindow(server, TRUE));

    SetFocus(server);
    EXPECT_EQ(GetFocus(), server);
    EnableWindow(server, FALSE);
    EXPECT_EQ(GetFocus(), nullptr); // a disabled window loses the focus
    commands.received.clear();
    EnableWindow(server, TRUE);
    SetFocus(server);
    SetFocus(GetDlgItem(form, IDC_CHOICE));
    std::vector<std::pair<WORD, WORD>> expected = {
        {IDC_SERVER, EN_SETFOCUS}, {IDC_SERVER, EN_KILLFOCUS}, {IDC_CHOICE, CBN_SETFOCUS}};
    EXPECT_EQ(commands.received, expected);
}

} // namespace
