// The window of a message box that waits for its button: a modal "#32770" dialog laid out from
// the box's text and buttons, ended by the WM_COMMAND of a button.
#include "dialogtemplate.h"
#include "messagebox.h"

#include <algorithm>

using namespace user32;

namespace {

const WORD kButtonClass = 0x80, kStaticClass = 0x82;
const DWORD kTextId = 0xFFFF; // the id Windows gives a box's text

// Layout in dialog units: a margin around the text, the buttons in a centred row below it.
const short kMargin = 10, kCharWidth = 4, kLineHeight = 8, kMinTextWidth = 40;
const short kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 6;

const char* ButtonLabel(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "&Abort";
    case IDRETRY:
        return "&Retry";
    case IDIGNORE:
        return "&Ignore";
    case IDYES:
        return "&Yes";
    case IDNO:
        return "&No";
    case IDTRYAGAIN:
        return "&Try Again";
    default:
        return "&Continue";
    }
}

// The text's size in dialog units: its longest line by its count of lines.
void TextSize(const std::string& text, short* cx, short* cy) {
    size_t longest = 0, lines = 1, start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        size_t length = i - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        longest = std::max(longest, length);
        lines += i < text.size();
        start = i + 1;
    }
    *cx = static_cast<short>(
        std::max<size_t>(kMinTextWidth, std::min<size_t>(longest, 100) * kCharWidth));
    *cy = static_cast<short>(std::min<size_t>(lines, 40) * kLineHeight);
}

DialogItem Item(WORD windowClass, DWORD id, DWORD style, const std::string& title) {
    DialogItem item;
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = windowClass;
    item.id = id;
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.title.text = title;
    return item;
}

DialogTemplate BoxTemplate(const msgbox::MessageBoxRecord& box, UINT type) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.exStyle = WS_EX_DLGMODALFRAME | ((type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0);
    t.caption = box.caption;
    short textCx = 0, textCy = 0;
    TextSize(box.text, &textCx, &textCy);
    DialogItem text = Item(kStaticClass, kTextId, SS_LEFT | SS_NOPREFIX, box.text);
    text.x = kMargin, text.y = kMargin, text.cx = textCx, text.cy = textCy;
    t.items.push_back(text);

    const short count = static_cast<short>(box.buttons.size());
    const short rowCx = count * kButtonWidth + (count - 1) * kButtonGap;
    t.cx = std::max(textCx, rowCx) + 2 * kMargin;
    short x = (t.cx - rowCx) / 2;
    const short y = kMargin + textCy + kMargin;
    for (int answer : box.buttons) {
        DWORD style = WS_TABSTOP | (answer == box.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        DialogItem button = Item(kButtonClass, static_cast<DWORD>(answer),
                                 style | (t.items.size() == 1 ? WS_GROUP : 0), ButtonLabel(answer));
        button.x = x, button.y = y, button.cx = kButtonWidth, button.cy = kButtonHeight;
        t.items.push_back(button);
        x += kButtonWidth + kButtonGap;
    }
    t.cy = y + kButtonHeight + kMargin;
    return t;
}

struct WaitingBox {
    UINT type;
    int defaultButton;
};

INT_PTR CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(box, DWLP_USER, lParam);
        const auto* waiting = reinterpret_cast<const WaitingBox*>(lParam);
        SetFocus(GetDlgItem(box, waiting->defaultButton));
        return FALSE; // the focus is set
    }
    case WM_COMMAND: {
        const auto* waiting =
            reinterpret_cast<const WaitingBox*>(GetWindowLongPtrA(box, DWLP_USER));
        if (int answer = msgbox::AnswerOfCommand(waiting->type, LOWORD(wParam)))
            EndDialog(box, answer);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

namespace msgbox {

int WaitForButton(HWND owner, const MessageBoxRecord& box, UINT type) {
    WaitingBox waiting{type, box.defaultButton};
    INT_PTR answer = RunModalDialog(nullptr, BoxTemplate(box, type), owner, BoxProcedure,
                                    reinterpret_cast<LPARAM>(&waiting));
    return answer > 0 ? static_cast<int>(answer) : 0;
}

} // namespace msgbox
