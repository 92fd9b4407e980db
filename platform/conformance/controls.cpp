// Conformance of dialog controls under the messages a user's keys and clicks give them: an
// edit's typed characters over its selection, check boxes clicked, list choices set by the
// program, and the close box of a dialog.
#include "conformance.h"

#include <vector>

namespace {

const WORD kButton = 0x80, kEdit = 0x81, kListBox = 0x83, kComboBox = 0x85;
const WORD kLine = 10, kNumber = 11, kNotes = 12, kMemo = 13, kAuto = 20, kTri = 21, kPlain = 22;
const WORD kList = 30, kChoice = 31;

// A dialog template in memory, as the resource compiler lays one out (without a font).
class Template {
  public:
    explicit Template(DWORD style) {
        Dword(style);
        Dword(0);
        Word(0);                       // the item count, set as items come
        Words({0, 0, 200, 120, 0, 0}); // place, no menu, the standard class
        Text("Controls");
    }
    void Item(WORD windowClass, WORD id, DWORD style) {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        Dword(WS_CHILD | WS_VISIBLE | style);
        Dword(0);
        Words({5, static_cast<WORD>(5 + 15 * count_), 100, 12, id, 0xFFFF, windowClass});
        Text("");
        Word(0); // no creation data
        ++count_;
        bytes_[8] = static_cast<unsigned char>(count_);
    }
    const DLGTEMPLATE* Get() {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
    }

  private:
    void Word(WORD w) {
        bytes_.push_back(static_cast<unsigned char>(w & 0xFF));
        bytes_.push_back(static_cast<unsigned char>(w >> 8));
    }
    void Words(std::initializer_list<WORD> words) {
        for (WORD w : words)
            Word(w);
    }
    void Dword(DWORD d) {
        Word(static_cast<WORD>(d & 0xFFFF));
        Word(static_cast<WORD>(d >> 16));
    }
    void Text(const char* text) {
        for (; *text; ++text)
            Word(static_cast<unsigned char>(*text));
        Word(0);
    }
    std::vector<unsigned char> bytes_;
    int count_ = 0;
};

std::vector<std::pair<WORD, WORD>> commands; // id, notification code

INT_PTR CALLBACK RecordCommands(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND)
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return FALSE;
}

HWND MakeDialog() {
    Template t(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
    t.Item(kEdit, kLine, ES_AUTOHSCROLL | WS_TABSTOP);
    t.Item(kEdit, kNumber, ES_NUMBER);
    // ES_AUTOVSCROLL: without it an edit one line high takes no second line.
    t.Item(kEdit, kNotes, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
    t.Item(kEdit, kMemo, ES_MULTILINE | ES_AUTOVSCROLL);
    t.Item(kButton, kAuto, BS_AUTOCHECKBOX);
    t.Item(kButton, kTri, BS_AUTO3STATE);
    t.Item(kButton, kPlain, BS_CHECKBOX);
    t.Item(kListBox, kList, LBS_NOTIFY);
    t.Item(kComboBox, kChoice, CBS_DROPDOWNLIST);
    t.Item(kButton, IDCANCEL, BS_PUSHBUTTON);
    HWND dialog =
        CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.Get(), nullptr, RecordCommands, 0);
    ok(dialog != nullptr, "CreateDialogIndirectParamA failed: %lu",
       static_cast<unsigned long>(GetLastError()));
    return dialog;
}

// Handles what waits for the thread, as its message loop would.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

int Count(WORD id, WORD code) {
    int n = 0;
    for (const auto& c : commands)
        n += c.first == id && c.second == code;
    return n;
}

void Selection(HWND edit, DWORD* start, DWORD* end) {
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(start), reinterpret_cast<LPARAM>(end));
}

void TestTypingReplacesTheSelection() {
    HWND dialog = MakeDialog();
    HWND line = GetDlgItem(dialog, kLine);
    SetWindowTextA(line, "old");
    DWORD start = 9, end = 9;
    Selection(line, &start, &end);
    ok(start == 0 && end == 0, "after WM_SETTEXT the selection is %lu-%lu",
       static_cast<unsigned long>(start), static_cast<unsigned long>(end));
    SendMessageA(line, EM_SETSEL, 0, -1);
    commands.clear();
    for (char c : std::string("db1"))
        SendMessageA(line, WM_CHAR, static_cast<WPARAM>(c), 1);
    ok(TextOf(line) == "db1", "typed over the selection: \"%s\"", TextOf(line).c_str());
    ok(Count(kLine, EN_CHANGE) == 3 && Count(kLine, EN_UPDATE) == 3,
       "one EN_UPDATE and one EN_CHANGE per key, not %d and %d", Count(kLine, EN_UPDATE),
       Count(kLine, EN_CHANGE));
    ok(!commands.empty() && commands[0].second == EN_UPDATE, "EN_UPDATE comes first");

    SendMessageA(line, EM_SETSEL, 0, -1);
    SendMessageA(line, WM_CHAR, '\b', 1);
    ok(TextOf(line).empty(), "backspace takes the selection: \"%s\"", TextOf(line).c_str());

    HWND number = GetDlgItem(dialog, kNumber);
    for (char c : std::string("3a6"))
        SendMessageA(number, WM_CHAR, static_cast<WPARAM>(c), 1);
    ok(TextOf(number) == "36", "a number field takes digits only: \"%s\"", TextOf(number).c_str());

    SendMessageA(line, EM_LIMITTEXT, 2, 0);
    commands.clear();
    for (char c : std::string("abc"))
        SendMessageA(line, WM_CHAR, static_cast<WPARAM>(c), 1);
    ok(TextOf(line) == "ab", "the limit stops typing: \"%s\"", TextOf(line).c_str());
    ok(Count(kLine, EN_MAXTEXT) == 1, "EN_MAXTEXT %d times", Count(kLine, EN_MAXTEXT));

    HWND notes = GetDlgItem(dialog, kNotes);
    SetWindowTextA(notes, "one\r\ntwo");
    SendMessageA(notes, EM_SETSEL, 5, 5);
    SendMessageA(notes, WM_CHAR, '\b', 1);
    ok(TextOf(notes) == "onetwo", "backspace after a line break takes CR LF: \"%s\"",
       TextOf(notes).c_str());
    SendMessageA(notes, WM_CHAR, '\r', 1);
    ok(TextOf(notes) == "one\r\ntwo", "Enter in an edit that wants it: \"%s\"",
       TextOf(notes).c_str());
    // Sent straight to the edit, past the dialog manager (which gives Enter to the default
    // button), the character breaks the line also where the edit does not want Enter.
    HWND memo = GetDlgItem(dialog, kMemo);
    SendMessageA(memo, WM_CHAR, 'a', 1);
    SendMessageA(memo, WM_CHAR, '\r', 1);
    ok(TextOf(memo) == "a\r\n", "Enter in an edit without ES_WANTRETURN: \"%s\"",
       TextOf(memo).c_str());
    DestroyWindow(dialog);
}

void TestClicksOnCheckBoxes() {
    HWND dialog = MakeDialog();
    struct Case {
        WORD id;
        std::vector<LRESULT> states; // after each click
    } cases[] = {
        {kAuto, {BST_CHECKED, BST_UNCHECKED}},
        {kTri, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {kPlain, {BST_UNCHECKED, BST_UNCHECKED}}, // the program ticks a plain check box
    };
    for (const Case& c : cases) {
        HWND box = GetDlgItem(dialog, c.id);
        commands.clear();
        for (size_t i = 0; i < c.states.size(); ++i) {
            SendMessageA(box, BM_CLICK, 0, 0);
            Pump();
            LRESULT state = SendMessageA(box, BM_GETCHECK, 0, 0);
            ok(state == c.states[i], "box %d after click %d: %ld", c.id, static_cast<int>(i + 1),
               static_cast<long>(state));
        }
        ok(Count(c.id, BN_CLICKED) == static_cast<int>(c.states.size()),
           "box %d: BN_CLICKED %d times", c.id, Count(c.id, BN_CLICKED));
    }
    DestroyWindow(dialog);
}

void TestProgramChoicesAreNotNotified() {
    HWND dialog = MakeDialog();
    for (const char* entry : {"Red", "Green"}) {
        SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        SendDlgItemMessageA(dialog, kChoice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    commands.clear();
    SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, 1, 0);
    SendDlgItemMessageA(dialog, kChoice, CB_SETCURSEL, 1, 0);
    Pump();
    ok(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0) == 1, "the list's selection");
    ok(TextOf(GetDlgItem(dialog, kChoice)) == "Green", "the combo box's text follows: \"%s\"",
       TextOf(GetDlgItem(dialog, kChoice)).c_str());
    ok(Count(kList, LBN_SELCHANGE) == 0 && Count(kChoice, CBN_SELCHANGE) == 0,
       "a choice the program makes is not notified");
    DestroyWindow(dialog);
}

void TestTheCloseBoxPressesCancel() {
    HWND dialog = MakeDialog();
    commands.clear();
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    ok(Count(IDCANCEL, BN_CLICKED) == 1, "SC_CLOSE gives IDCANCEL %d times",
       Count(IDCANCEL, BN_CLICKED));
    ok(IsWindow(dialog), "the dialog's procedure decides whether it ends");
    DestroyWindow(dialog);
}

const conformance::Test kTests[] = {
    {"typing_replaces_the_selection", TestTypingReplacesTheSelection},
    {"clicks_on_check_boxes", TestClicksOnCheckBoxes},
    {"program_choices_are_not_notified", TestProgramChoicesAreNotNotified},
    {"the_close_box_presses_cancel", TestTheCloseBoxPressesCancel},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
