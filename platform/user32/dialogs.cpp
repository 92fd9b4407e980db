// Dialogs from templates: CreateDialogParamA and its indirect form, DialogBoxParamA (the modal
// loop that message boxes share) and EndDialog.
//
// As Windows does, a dialog is made hidden, gets WM_SETFONT with the
// template's font (DS_SETFONT), makes its controls in template order (each
// also gets the font), receives WM_INITDIALOG with the first control that can
// take the focus, and is shown afterwards when its template says WS_VISIBLE.
#include "dialogtemplate.h"
#include "threadqueue.h"
#include "window.h"

#include <strings.h>

using namespace user32;

namespace {

const int kScreenWidth = 1024, kScreenHeight = 768;

WindowKind KindOf(const NameOrOrdinal& c) {
    static const std::pair<const char*, WindowKind> named[] = {
        {"BUTTON", WindowKind::Button},       {"EDIT", WindowKind::Edit},
        {"STATIC", WindowKind::Static},       {"LISTBOX", WindowKind::ListBox},
        {"SCROLLBAR", WindowKind::ScrollBar}, {"COMBOBOX", WindowKind::ComboBox}};
    if (c.isOrdinal)
        return c.ordinal >= 0x80 && c.ordinal <= 0x85 ? named[c.ordinal - 0x80].second
                                                      : WindowKind::Other;
    for (const auto& n : named)
        if (strcasecmp(n.first, c.text.c_str()) == 0)
            return n.second;
    return WindowKind::Other;
}

std::string ClassName(const NameOrOrdinal& c) {
    static const char* names[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
    if (c.isOrdinal)
        return c.ordinal >= 0x80 && c.ordinal <= 0x85 ? names[c.ordinal - 0x80]
                                                      : "#" + std::to_string(c.ordinal);
    return c.text;
}

RECT Pixels(const Window& dialog, short x, short y, short cx, short cy) {
    LONG left = MulDiv(x, dialog.baseUnitX, 4), top = MulDiv(y, dialog.baseUnitY, 8);
    return RECT{left, top, left + MulDiv(cx, dialog.baseUnitX, 4),
                top + MulDiv(cy, dialog.baseUnitY, 8)};
}

// The template's font, and the dialog base units it gives (8 by 16 for the system font).
void ApplyFont(Window& dialog, const DialogTemplate& t) {
    if (!t.hasFont)
        return;
    int height = MulDiv(t.pointSize, 96, 72);
    dialog.ownFont = CreateFontA(-height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0,
                                 t.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, t.face.c_str());
    dialog.baseUnitX = MulDiv(height, 6, 11);
    dialog.baseUnitY = MulDiv(height, 13, 11);
}

HWND TopLevelOf(HWND hwnd) {
    for (auto w = FindWindowRecord(hwnd); w; w = FindWindowRecord(w->parent))
        if (!w->parent)
            return w->hwnd;
    return nullptr;
}

std::shared_ptr<Window> MakeDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                                   DLGPROC proc) {
    auto d = std::make_shared<Window>();
    d->kind = WindowKind::Dialog;
    d->className = t.windowClass.text.empty() ? "#32770" : t.windowClass.text;
    d->style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    d->exStyle = t.exStyle;
    d->instance = instance;
    d->text = t.caption;
    d->dialogProc = proc;
    d->thread = CurrentQueue();
    if (t.style & WS_CHILD)
        d->parent = parent;
    else
        d->owner = TopLevelOf(parent);
    ApplyFont(*d, t);
    d->font = d->ownFont;
    d->rect = Pixels(*d, t.x, t.y, t.cx, t.cy);
    if ((t.style & DS_CENTER) && !(t.style & WS_CHILD)) {
        LONG w = d->rect.right - d->rect.left, h = d->rect.bottom - d->rect.top;
        d->rect = RECT{(kScreenWidth - w) / 2, (kScreenHeight - h) / 2, 0, 0};
        d->rect.right = d->rect.left + w;
        d->rect.bottom = d->rect.top + h;
    }
    return d;
}

// A picture named by the template: a static's bitmap or icon from the dialog's module.
void LoadPicture(Window& control, HINSTANCE instance, WORD ordinal) {
    DWORD type = control.style & SS_TYPEMASK;
    if (type == SS_BITMAP) {
        control.image = LoadBitmapA(instance, MAKEINTRESOURCEA(ordinal));
        control.imageName = "bitmap " + std::to_string(ordinal);
    } else if (type == SS_ICON) {
        control.image = LoadIconA(instance, MAKEINTRESOURCEA(ordinal));
        control.imageName = "icon " + std::to_string(ordinal);
    }
    if (!control.image)
        control.imageName += " (missing)";
}

HWND MakeControl(const Window& dialog, const DialogItem& item) {
    auto c = std::make_shared<Window>();
    c->kind = KindOf(item.windowClass);
    c->className = ClassName(item.windowClass);
    c->style = item.style;
    c->exStyle = item.exStyle;
    c->id = static_cast<int>(item.id);
    c->instance = dialog.instance;
    c->parent = dialog.hwnd;
    c->thread = dialog.thread;
    c->rect = Pixels(dialog, item.x, item.y, item.cx, item.cy);
    if (item.title.isOrdinal && c->kind == WindowKind::Static)
        LoadPicture(*c, dialog.instance, item.title.ordinal);
    else
        c->text = item.title.text;
    return InsertWindow(c);
}

// The first control in tab order that is visible, enabled and a tab stop.
HWND FirstTabStop(HWND dialog) {
    auto d = FindWindowRecord(dialog);
    std::lock_guard<std::mutex> guard(WindowLock());
    for (HWND child : d->children) {
        auto c = FindWindowRecordLocked(child);
        DWORD s = c ? c->style : 0;
        if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED))
            return child;
    }
    return nullptr;
}

HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc,
                        LPARAM param, bool modal) {
    WindowCall call;
    auto record = MakeDialog(instance, t, parent, proc);
    record->modal = modal;
    HFONT font = record->ownFont;
    HWND dialog = InsertWindow(record);
    if (font)
        CallWindow(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const DialogItem& item : t.items) {
        HWND control = MakeControl(*record, item);
        if (font)
            CallWindow(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND focus = FirstTabStop(dialog);
    LRESULT setFocus = CallWindow(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
    if (!IsWindow(dialog))
        return nullptr; // destroyed by its own WM_INITDIALOG
    if (setFocus && focus && IsWindow(focus))
        SetFocus(focus);
    if ((t.style & WS_VISIBLE) && !modal)
        ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

const void* FindTemplate(HINSTANCE instance, LPCSTR name) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    return found ? LockResource(LoadResource(instance, found)) : nullptr;
}

} // namespace

extern "C" HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate,
                                                  HWND hWndParent, DLGPROC lpDialogFunc,
                                                  LPARAM dwInitParam) {
    if (!lpTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateFromTemplate(hInstance, ReadDialogTemplate(lpTemplate), hWndParent, lpDialogFunc,
                              dwInitParam, false);
}

extern "C" HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
    const void* data = FindTemplate(hInstance, lpTemplateName);
    if (!data)
        return nullptr; // FindResourceA said why
    return CreateDialogIndirectParamA(hInstance, static_cast<LPCDLGTEMPLATEA>(data), hWndParent,
                                      lpDialogFunc, dwInitParam);
}

namespace user32 {

// A modal dialog runs its own message loop with its owner disabled, until EndDialog.
INT_PTR RunModalDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc,
                       LPARAM param) {
    HWND owner = TopLevelOf(parent);
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    HWND dialog = CreateFromTemplate(instance, t, parent, proc, param, true);
    if (!dialog)
        return -1;
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    auto record = FindWindowRecord(dialog);
    ShowWindow(dialog, SW_SHOWNORMAL);
    MSG m;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(WindowLock());
            if (record->ended)
                break;
        }
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(m.wParam)); // the caller's loop sees it too
            break;
        }
        if (got > 0 && !IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    INT_PTR result;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        result = record->endResult;
    }
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    return result;
}

} // namespace user32

extern "C" INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
    const void* data = FindTemplate(hInstance, lpTemplateName);
    if (!data)
        return -1;
    return RunModalDialog(hInstance, ReadDialogTemplate(data), hWndParent, lpDialogFunc,
                          dwInitParam);
}

extern "C" BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    auto w = FindWindowRecord(hDlg);
    if (!w || w->kind != WindowKind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        w->ended = true;
        w->endResult = nResult;
    }
    ShowWindow(hDlg, SW_HIDE);
    PostMessageA(hDlg, WM_NULL, 0, 0); // wakes the dialog's loop
    return TRUE;
}
