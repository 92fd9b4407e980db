// Calling a window's procedure, DefWindowProcA and the dialog procedure wrapper (DefDlgProc's
// part).
#include "threadqueue.h"
#include "window.h"

#include <cstring>

using namespace user32;

namespace user32 {

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    switch (w->kind) {
    case WindowKind::Dialog:
        return DialogProcedure(hwnd, message, wParam, lParam);
    case WindowKind::Edit:
        return EditProcedure(hwnd, message, wParam, lParam);
    case WindowKind::Button:
        return ButtonProcedure(hwnd, message, wParam, lParam);
    case WindowKind::ComboBox:
    case WindowKind::ListBox:
        return ListProcedure(hwnd, message, wParam, lParam);
    case WindowKind::Static:
        return StaticProcedure(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HBRUSH DefaultColors(UINT message, HDC dc) {
    bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    int background = field ? COLOR_WINDOW : COLOR_3DFACE;
    SetBkColor(dc, GetSysColor(background));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(background);
}

void NotifyParent(HWND control, WORD code) {
    auto w = FindWindowRecord(control);
    if (!w)
        return;
    HWND parent;
    int id;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        parent = w->parent;
        id = w->id;
    }
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

int CountLines(const std::string& text) {
    int lines = 1;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

namespace {

bool IsColorMessage(UINT m) {
    return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC;
}

// Results that a dialog procedure returns itself rather than through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT m) {
    return IsColorMessage(m) || m == WM_INITDIALOG || m == 0x0039 /* WM_COMPAREITEM */ ||
           m == 0x002E /* WM_VKEYTOITEM */ || m == 0x002F /* WM_CHARTOITEM */ ||
           m == 0x0037 /* WM_QUERYDRAGICON */;
}

// A dialog closed from its frame presses its Cancel button, unless that button is disabled.
void CloseDialog(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    SetLastError(ERROR_SUCCESS);
    if (cancel && !IsWindowEnabled(cancel))
        return;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel));
}

} // namespace

LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    DLGPROC proc;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        proc = w->dialogProc;
    }
    INT_PTR handled = proc ? proc(hwnd, message, wParam, lParam) : 0;
    if (handled) {
        if (ReturnsDirectly(message))
            return handled;
        std::lock_guard<std::mutex> guard(WindowLock());
        return w->msgResult;
    }
    switch (message) {
    case WM_INITDIALOG:
        return 0;
    case WM_CLOSE:
        CloseDialog(hwnd);
        return 0;
    default:
        if (IsColorMessage(message))
            return reinterpret_cast<LRESULT>(DefaultColors(message, reinterpret_cast<HDC>(wParam)));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace user32

extern "C" LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        std::lock_guard<std::mutex> guard(WindowLock());
        w->text = text ? text : "";
        MarkChangedLocked(*w);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        std::lock_guard<std::mutex> guard(WindowLock());
        size_t n = w->text.size() < wParam - 1 ? w->text.size() : wParam - 1;
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> guard(WindowLock());
        return static_cast<LRESULT>(w->text.size());
    }
    case WM_SETFONT: {
        std::lock_guard<std::mutex> guard(WindowLock());
        w->font = reinterpret_cast<HFONT>(wParam);
        MarkChangedLocked(*w);
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard<std::mutex> guard(WindowLock());
        return reinterpret_cast<LRESULT>(w->font);
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND: // the close box and Alt+F4
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        if (Msg >= WM_CTLCOLORMSGBOX && Msg <= WM_CTLCOLORSTATIC)
            return reinterpret_cast<LRESULT>(DefaultColors(Msg, reinterpret_cast<HDC>(wParam)));
        return 0;
    }
}
