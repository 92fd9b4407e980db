// Painting without a display: a changed, visible control asks its parent for its
// colours (WM_CTLCOLOR*), and the answer is recorded.
//
// It happens on the window's own thread, when the thread next looks at its
// queue and at the end of each outermost window call, so a dialog procedure
// never sees a WM_CTLCOLOR* message in the middle of another message.
#include "../gdi32/gdiobjects.h"

#include "threadqueue.h"
#include "window.h"

using namespace user32;

namespace {

bool ReadsAsStatic(const Window& w) {
    switch (w.kind) {
    case WindowKind::Edit:
        return (w.style & (ES_READONLY | WS_DISABLED)) != 0;
    case WindowKind::ComboBox:
        return (w.style & WS_DISABLED) != 0;
    case WindowKind::Button: {
        DWORD type = w.style & BS_TYPEMASK;
        return type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_PUSHBOX &&
               type != BS_OWNERDRAW && type != BS_USERBUTTON;
    }
    default:
        return w.kind == WindowKind::Static;
    }
}

UINT ColorMessage(const Window& w) {
    if (ReadsAsStatic(w))
        return WM_CTLCOLORSTATIC;
    switch (w.kind) {
    case WindowKind::Edit:
    case WindowKind::ComboBox:
        return WM_CTLCOLOREDIT;
    case WindowKind::Button:
        return WM_CTLCOLORBTN;
    case WindowKind::ListBox:
        return WM_CTLCOLORLISTBOX;
    case WindowKind::ScrollBar:
        return WM_CTLCOLORSCROLLBAR;
    case WindowKind::Dialog:
        return WM_CTLCOLORDLG;
    default:
        return 0;
    }
}

// The brush the parent answers; `answered` tells whether its dialog procedure chose it.
HBRUSH AskColors(HWND parent, UINT message, HDC dc, HWND control, bool* answered) {
    *answered = false;
    auto p = FindWindowRecord(parent);
    if (!p)
        return DefaultColors(message, dc);
    DLGPROC proc = nullptr;
    bool sameThread = p->thread == CurrentQueue();
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        if (p->kind == WindowKind::Dialog)
            proc = p->dialogProc;
    }
    if (proc && sameThread) {
        INT_PTR r =
            proc(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
        *answered = r != 0;
        if (r)
            return reinterpret_cast<HBRUSH>(r);
        return DefaultColors(message, dc);
    }
    return reinterpret_cast<HBRUSH>(SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc),
                                                 reinterpret_cast<LPARAM>(control)));
}

void Paint(const std::shared_ptr<Window>& w) {
    HWND parent;
    UINT message;
    HFONT font;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        if (!w->needsPaint || w->destroying || !ShownLocked(*w))
            return;
        w->needsPaint = false;
        message = ColorMessage(*w);
        parent = w->kind == WindowKind::Dialog ? w->hwnd : w->parent;
        font = w->font;
    }
    if (!message)
        return;
    HDC dc = gdi::CreateWindowDC(w->hwnd);
    if (font)
        SelectObject(dc, font);
    bool answered = false;
    HBRUSH brush = AskColors(parent, message, dc, w->hwnd, &answered);
    gdi::DcState state{};
    gdi::ReadDc(dc, &state);
    gdi::ReleaseWindowDC(w->hwnd, dc);
    std::lock_guard<std::mutex> guard(WindowLock());
    w->paint =
        PaintRecord{true, message, answered, brush, state.bkColor, state.textColor, state.bkMode};
    MarkSnapshotDirty();
}

} // namespace

namespace user32 {

void PaintPending(ThreadQueue& queue) {
    if (queue.painting)
        return;
    queue.painting = true;
    for (const auto& w : AllWindows())
        if (w->thread.get() == &queue)
            Paint(w);
    queue.painting = false;
}

void PaintAndPublish() {
    auto q = CurrentQueue();
    ++q->depth; // the window calls of a procedure answering a paint must not paint again
    PaintPending(*q);
    --q->depth;
    PublishSnapshot();
}

} // namespace user32
