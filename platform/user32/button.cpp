// Buttons: push buttons, check boxes, radio buttons and group boxes, with BM_CLICK as a user's
// click.
#include "window.h"

using namespace user32;

namespace {

DWORD TypeOf(const Window& w) {
    return w.style & BS_TYPEMASK;
}

bool Checkable(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
           type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
}

// Unchecks the other automatic radio buttons of the button's group; the lock must be held.
void UncheckGroupLocked(const Window& button) {
    auto parent = button.parent ? FindWindowRecordLocked(button.parent) : nullptr;
    if (!parent)
        return;
    const auto& siblings = parent->children;
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != button.hwnd)
        ++at;
    size_t first = at;
    while (first > 0) {
        auto w = FindWindowRecordLocked(siblings[first]);
        if (w && (w->style & WS_GROUP))
            break;
        --first;
    }
    for (size_t i = first; i < siblings.size(); ++i) {
        auto w = FindWindowRecordLocked(siblings[i]);
        if (!w)
            continue;
        if (i > first && (w->style & WS_GROUP))
            break;
        if (w.get() != &button && w->kind == WindowKind::Button &&
            TypeOf(*w) == BS_AUTORADIOBUTTON && w->check != BST_UNCHECKED) {
            w->check = BST_UNCHECKED;
            MarkChangedLocked(*w);
        }
    }
}

void Click(Window& w) {
    switch (TypeOf(w)) {
    case BS_AUTOCHECKBOX:
        w.check = w.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        w.check = (w.check + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        w.check = BST_CHECKED;
        UncheckGroupLocked(w);
        break;
    default:
        return;
    }
    MarkChangedLocked(w);
}

} // namespace

namespace user32 {

LRESULT ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    std::unique_lock<std::mutex> guard(WindowLock());
    switch (message) {
    case BM_GETCHECK:
        return Checkable(TypeOf(*w)) ? w->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (Checkable(TypeOf(*w)) && static_cast<int>(wParam) != w->check) {
            w->check = static_cast<int>(wParam) & 3;
            MarkChangedLocked(*w);
        }
        return 0;
    case BM_GETSTATE:
        return Checkable(TypeOf(*w)) ? w->check : 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~static_cast<DWORD>(0xFFFF)) | (wParam & 0xFFFF);
        MarkChangedLocked(*w);
        return 0;
    case BM_CLICK:
        if (w->style & WS_DISABLED)
            return 0; // a disabled button takes no clicks
        Click(*w);
        guard.unlock();
        NotifyParent(hwnd, BN_CLICKED);
        return 0;
    default:
        guard.unlock();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace user32
