// Sending and posting messages, and the message loop's GetMessageA, PeekMessageA and
// DispatchMessageA.
//
// A message sent to a window of another thread waits in that thread's queue
// until the thread next gets or peeks a message (or itself waits in
// SendMessageA); the sender blocks meanwhile and handles what is sent to it,
// so two threads sending to each other do not deadlock. A thread that ends
// answers its pending senders with 0. Input from other processes (input.h) is carried out when
// no posted message passes the filters.
#include "input.h"
#include "threadqueue.h"
#include "window.h"

#include "../host/clock.h"

using namespace user32;

namespace {

LRESULT SendToOtherThread(const std::shared_ptr<ThreadQueue>& target, HWND hwnd, UINT message,
                          WPARAM wParam, LPARAM lParam) {
    auto self = CurrentQueue();
    auto s = std::make_shared<SentMessage>();
    *s = {hwnd, message, wParam, lParam, 0, false, self};
    {
        std::lock_guard<std::mutex> guard(target->lock);
        if (!target->alive)
            return 0;
        target->sent.push_back(s);
        target->changed.notify_all();
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(self->lock);
            self->changed.wait(guard, [&] { return s->done || !self->sent.empty(); });
            if (s->done)
                return s->result;
        }
        DeliverSentMessages(*self);
    }
}

// Whether a queued message passes GetMessageA's window and range filters.
bool Passes(const MSG& m, HWND filter, UINT low, UINT high) {
    if (low || high)
        if (m.message < low || m.message > high)
            return false;
    if (filter == reinterpret_cast<HWND>(-1))
        return m.hwnd == nullptr;
    if (!filter || m.hwnd == filter)
        return true;
    for (HWND h = m.hwnd; h;) {
        auto w = FindWindowRecord(h);
        if (!w)
            return false;
        std::lock_guard<std::mutex> guard(WindowLock());
        h = w->parent;
        if (h == filter)
            return true;
    }
    return false;
}

enum class Fetch { Message, Quit, Nothing };

// Takes (or looks at) the first message that passes the filters: posted ones
// before the quit request. The queue's lock must be held.
Fetch FetchPosted(ThreadQueue& q, MSG* out, HWND filter, UINT low, UINT high, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Passes(*it, filter, low, high))
            continue;
        *out = *it;
        if (remove)
            q.posted.erase(it);
        return Fetch::Message;
    }
    if (q.quit && ((!low && !high) || (low <= WM_QUIT && WM_QUIT <= high))) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quitCode);
        if (remove)
            q.quit = false;
        return Fetch::Quit;
    }
    return Fetch::Nothing;
}

bool ValidFilter(HWND filter) {
    return !filter || filter == reinterpret_cast<HWND>(-1) || FindWindowRecord(filter);
}

void Stamp(MSG* m) {
    m->time = static_cast<DWORD>(host::MachineMilliseconds());
    m->pt = POINT{0, 0};
}

} // namespace

extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->thread != CurrentQueue())
        return SendToOtherThread(w->thread, hWnd, Msg, wParam, lParam);
    WindowCall call;
    return CallWindow(hWnd, Msg, wParam, lParam);
}

extern "C" LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                              LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

extern "C" BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    MSG m{hWnd, Msg, wParam, lParam, 0, {0, 0}};
    Stamp(&m);
    if (!hWnd)
        return PostToQueue(*CurrentQueue(), m);
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostToQueue(*w->thread, m);
}

extern "C" void WINAPI PostQuitMessage(int nExitCode) {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> guard(q->lock);
    q->quit = true;
    q->quitCode = nExitCode;
    q->changed.notify_all();
}

extern "C" BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg) {
    if (!lpMsg || !ValidFilter(hWnd)) {
        SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto q = CurrentQueue();
    DeliverSentMessages(*q);
    PaintAndPublish();
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    for (bool delivered = false;; delivered = true) {
        {
            std::lock_guard<std::mutex> guard(q->lock);
            if (FetchPosted(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove) !=
                Fetch::Nothing)
                return TRUE;
        }
        if (delivered || !DeliverInput(*q)) {
            PaintAndPublish();
            AnswerTakenInput(*q); // out of messages
            return FALSE;
        }
    }
}

extern "C" BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg || !ValidFilter(hWnd)) {
        SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto q = CurrentQueue();
    for (;;) {
        DeliverSentMessages(*q);
        PaintAndPublish();
        std::unique_lock<std::mutex> guard(q->lock);
        switch (FetchPosted(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
        case Fetch::Message:
            return lpMsg->message == WM_QUIT ? FALSE : TRUE; // a posted WM_QUIT ends a loop too
        case Fetch::Quit:
            return FALSE;
        case Fetch::Nothing:
            break;
        }
        if (!q->input.empty()) {
            guard.unlock();
            DeliverInput(*q);
            continue;
        }
        if (!q->sent.empty())
            continue;
        uint64_t seen = q->generation;
        guard.unlock();
        AnswerTakenInput(*q); // out of messages: the program did all the input made it do
        guard.lock();
        q->changed.wait(guard, [&] {
            return !q->sent.empty() || q->quit || q->generation != seen || q->wakeForPaint ||
                   !q->input.empty();
        });
        q->wakeForPaint = false;
    }
}

extern "C" BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    // No keyboard: there are no key messages to turn into characters.
    return lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN);
}

extern "C" LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    auto w = FindWindowRecord(lpMsg->hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Keyboard navigation is all a dialog adds to dispatching, and there is no keyboard.
extern "C" BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!hDlg || !lpMsg || !lpMsg->hwnd)
        return FALSE;
    if (lpMsg->hwnd != hDlg && !Passes(*lpMsg, hDlg, 0, 0))
        return FALSE;
    DispatchMessageA(lpMsg);
    return TRUE;
}
