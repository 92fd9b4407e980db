// The edit control: its text, selection, typed characters, line count and first visible line,
// read-only state and limit.
#include "window.h"

#include <algorithm>
#include <cctype>

using namespace user32;

namespace {

// The first character of each line (CR LF ends a line, as a multi-line edit counts them).
std::vector<size_t> LineStarts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        starts.push_back(at + 2);
    return starts;
}

LRESULT Scroll(Window& w, LPARAM lines) {
    int count = CountLines(w.text);
    long first = static_cast<long>(w.firstVisibleLine) + static_cast<long>(lines);
    if (first > count - 1)
        first = count - 1;
    if (first < 0)
        first = 0;
    if (first != w.firstVisibleLine) {
        w.firstVisibleLine = static_cast<int>(first);
        MarkChangedLocked(w);
    }
    return TRUE;
}

void ClampSelection(Window& w) {
    w.selEnd = std::min(w.selEnd, w.text.size());
    w.selStart = std::min(w.selStart, w.selEnd);
}

// EM_SETSEL: -1 as the end means the text's end; -1 as the start takes the selection away,
// leaving the caret at its end.
void SetSelection(Window& w, long start, long end) {
    size_t length = w.text.size();
    size_t e = end < 0 ? length : std::min(static_cast<size_t>(end), length);
    if (start == -1) {
        w.selStart = w.selEnd = std::min(w.selEnd, length);
        return;
    }
    size_t b = start < 0 ? length : std::min(static_cast<size_t>(start), length);
    w.selStart = std::min(b, e);
    w.selEnd = std::max(b, e);
}

LRESULT GetSelection(const Window& w, WPARAM wParam, LPARAM lParam) {
    if (auto* start = reinterpret_cast<DWORD*>(wParam))
        *start = static_cast<DWORD>(w.selStart);
    if (auto* end = reinterpret_cast<DWORD*>(lParam))
        *end = static_cast<DWORD>(w.selEnd);
    if (w.selStart > 0xFFFF || w.selEnd > 0xFFFF)
        return -1;
    return static_cast<LRESULT>(MAKELONG(w.selStart, w.selEnd));
}

// Replaces the selection and puts the caret after the new text; false when the limit refuses it.
bool ReplaceSelection(Window& w, const std::string& text) {
    ClampSelection(w);
    size_t removed = w.selEnd - w.selStart;
    if (w.text.size() - removed + text.size() > w.textLimit && !text.empty())
        return false;
    w.text.replace(w.selStart, removed, text);
    w.selStart = w.selEnd = w.selStart + text.size();
    MarkChangedLocked(w);
    return true;
}

enum class Typed { Nothing, Changed, Full };

// A character the keyboard gives: it replaces the selection; backspace takes the selection,
// or the character (or the CR LF) before the caret.
Typed Character(Window& w, unsigned char c) {
    bool multiLine = (w.style & ES_MULTILINE) != 0;
    if (w.style & ES_READONLY)
        return Typed::Nothing;
    ClampSelection(w);
    std::string text;
    if (c == '\b') {
        if (w.selStart == w.selEnd) {
            if (w.selStart == 0)
                return Typed::Nothing;
            bool crlf = w.selStart >= 2 && w.text.compare(w.selStart - 2, 2, "\r\n") == 0;
            w.selStart -= crlf ? 2 : 1;
        }
    } else if (c == '\r') {
        // Enter; in a dialog without ES_WANTRETURN the dialog manager would have taken the key
        // for the default button before it became a character.
        if (!multiLine)
            return Typed::Nothing;
        text = "\r\n";
    } else if (c < 0x20) {
        return Typed::Nothing;
    } else if ((w.style & ES_NUMBER) && !std::isdigit(c)) {
        return Typed::Nothing; // the control refuses all but digits
    } else {
        char one = static_cast<char>(c);
        if (w.style & ES_UPPERCASE)
            one = static_cast<char>(std::toupper(c));
        else if (w.style & ES_LOWERCASE)
            one = static_cast<char>(std::tolower(c));
        text = std::string(1, one);
    }
    if (!ReplaceSelection(w, text))
        return Typed::Full;
    w.modified = true;
    return Typed::Changed;
}

} // namespace

namespace user32 {

LRESULT EditProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    std::unique_lock<std::mutex> guard(WindowLock());
    bool multiLine = (w->style & ES_MULTILINE) != 0;
    switch (message) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text ? text : "";
        w->firstVisibleLine = 0;
        w->modified = false;
        w->selStart = w->selEnd = 0;
        MarkChangedLocked(*w);
        guard.unlock();
        if (!multiLine) // a multi-line edit does not report text set this way
            NotifyParent(hwnd, EN_UPDATE), NotifyParent(hwnd, EN_CHANGE);
        return TRUE;
    }
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!ReplaceSelection(*w, text ? text : ""))
            return 0;
        w->modified = true;
        guard.unlock();
        NotifyParent(hwnd, EN_UPDATE);
        NotifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    case WM_CHAR: {
        Typed typed = Character(*w, static_cast<unsigned char>(wParam));
        guard.unlock();
        if (typed == Typed::Full)
            NotifyParent(hwnd, EN_MAXTEXT);
        if (typed == Typed::Changed)
            NotifyParent(hwnd, EN_UPDATE), NotifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    case EM_GETLINECOUNT:
        return multiLine ? CountLines(w->text) : 1;
    case EM_LINESCROLL:
        return multiLine ? Scroll(*w, lParam) : FALSE;
    case EM_GETFIRSTVISIBLELINE:
        return multiLine ? w->firstVisibleLine : 0;
    case EM_LINEINDEX: {
        auto starts = LineStarts(w->text);
        long line =
            static_cast<long>(wParam) == -1 ? w->firstVisibleLine : static_cast<long>(wParam);
        return line >= 0 && static_cast<size_t>(line) < starts.size()
                   ? static_cast<LRESULT>(starts[static_cast<size_t>(line)])
                   : -1;
    }
    case EM_SETREADONLY:
        if (wParam)
            w->style |= ES_READONLY;
        else
            w->style &= ~static_cast<DWORD>(ES_READONLY);
        MarkChangedLocked(*w);
        return TRUE;
    case EM_LIMITTEXT:
        w->textLimit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return w->textLimit;
    case EM_GETMODIFY:
        return w->modified;
    case EM_SETMODIFY:
        w->modified = wParam != 0;
        return 0;
    case EM_SETSEL:
        SetSelection(*w, static_cast<long>(static_cast<int>(wParam)),
                     static_cast<long>(static_cast<int>(lParam)));
        return 0;
    case EM_GETSEL:
        ClampSelection(*w);
        return GetSelection(*w, wParam, lParam);
    case EM_SCROLLCARET:
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        guard.unlock();
        NotifyParent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        return 0;
    default:
        guard.unlock();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace user32
