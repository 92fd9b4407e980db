// The edit control: its text, line count and first visible line, read-only state and limit.
#include "window.h"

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
        MarkChangedLocked(*w);
        guard.unlock();
        if (!multiLine) // a multi-line edit does not report text set this way
            NotifyParent(hwnd, EN_UPDATE), NotifyParent(hwnd, EN_CHANGE);
        return TRUE;
    }
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text += text ? text : ""; // the caret stands at the end
        w->modified = true;
        MarkChangedLocked(*w);
        guard.unlock();
        NotifyParent(hwnd, EN_UPDATE);
        NotifyParent(hwnd, EN_CHANGE);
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
    case EM_GETSEL:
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
