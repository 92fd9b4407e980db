// What a user's keyboard and mouse do to the windows of this process, for input from other
// processes: typing into an edit, ticking a check box, choosing a list entry, pressing a
// button, closing a window.
//
// Each action runs on the thread that owns the window and goes through the messages the
// control gets from real input, so the program sees what it sees on a desktop: the control
// takes the focus as a click gives it, an edit gets WM_CHAR for each character typed over its
// selected text, a button BM_CLICK, a window WM_SYSCOMMAND SC_CLOSE. A control that a user
// could not reach (disabled or hidden, itself or a window around it) refuses, and nothing
// happens.
#include "input.h"
#include "threadqueue.h"
#include "window.h"

#include <cstdlib>
#include <functional>
#include <strings.h>

using namespace user32;
using w32windows::InputReply;
using w32windows::InputRequest;

namespace {

InputReply Done(const std::string& message) {
    return {"done", message};
}
InputReply Refused(const std::string& message) {
    return {"refused", message};
}

const char* KindWord(WindowKind kind) {
    switch (kind) {
    case WindowKind::Button:
        return "button";
    case WindowKind::Edit:
        return "edit";
    case WindowKind::ComboBox:
        return "combo box";
    case WindowKind::ListBox:
        return "list box";
    case WindowKind::Static:
        return "static control";
    default:
        return "control";
    }
}

// The control inside the top-level window with the id: of several (a page inside a frame),
// the one shown, else the first. The lock must be held.
std::shared_ptr<Window> FindControlLocked(const Window& top, int id) {
    std::shared_ptr<Window> first, shown;
    std::function<void(const Window&)> visit = [&](const Window& parent) {
        for (HWND child : parent.children) {
            auto c = FindWindowRecordLocked(child);
            if (!c || c->destroying)
                continue;
            if (c->id == id) {
                if (!first)
                    first = c;
                if (!shown && ShownLocked(*c))
                    shown = c;
            }
            visit(*c);
        }
    };
    visit(top);
    return shown ? shown : first;
}

// Why a user could not reach the window, or "" when they could; the lock must be held.
std::string UnreachableLocked(const Window& target) {
    for (const Window* w = &target; w;) {
        bool self = w == &target;
        std::string who = self              ? "it"
                          : w->text.empty() ? "the window around it"
                                            : "its window \"" + w->text + "\"";
        if (!(w->style & WS_VISIBLE))
            return who + " is hidden";
        if (w->style & WS_DISABLED)
            return who + " is disabled";
        auto parent = w->parent ? FindWindowRecordLocked(w->parent) : nullptr;
        w = parent.get();
    }
    return "";
}

struct Reached {
    HWND hwnd = nullptr;
    std::shared_ptr<Window> window;
    std::string name; // "button 1 of "Form""
    WindowKind kind = WindowKind::Other;
    DWORD style = 0;
};

// Finds the request's control (or, for id 0, its top-level window); false with the reply.
bool Reach(const InputRequest& request, Reached* target, InputReply* reply) {
    auto top = FindWindowRecord(reinterpret_cast<HWND>(request.window));
    std::lock_guard<std::mutex> guard(WindowLock());
    if (!top || top->destroying || top->parent) {
        *reply = {"gone", "there is no top-level window " + std::to_string(request.window)};
        return false;
    }
    std::string caption = "\"" + top->text + "\"";
    target->window = request.id ? FindControlLocked(*top, request.id) : top;
    if (!target->window) {
        *reply = {"gone", caption + " has no control " + std::to_string(request.id)};
        return false;
    }
    target->hwnd = target->window->hwnd;
    target->kind = target->window->kind;
    target->style = target->window->style;
    target->name = request.id ? std::string(KindWord(target->kind)) + " " +
                                    std::to_string(request.id) + " of " + caption
                              : "the window " + caption;
    std::string why = UnreachableLocked(*target->window);
    if (why.empty())
        return true;
    *reply = Refused(target->name + ": " + why);
    return false;
}

std::string TextOf(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(hwnd, &text[0], length + 1)));
    return text;
}

// The text a multi-line edit shows for typed text: every line break as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the LF that follows makes the break
        out += text[i] == '\r' || text[i] == '\n' ? std::string("\r\n") : std::string(1, text[i]);
    }
    return out;
}

InputReply Type(const Reached& t, const std::string& text) {
    if (t.kind != WindowKind::Edit)
        return Refused(t.name + " is not an edit control");
    if (t.style & ES_READONLY)
        return Refused(t.name + " is read-only");
    bool multiLine = (t.style & ES_MULTILINE) != 0;
    if (!multiLine && text.find_first_of("\r\n") != std::string::npos)
        return Refused(t.name + " has one line: a line break cannot be typed into it");
    std::string typed = multiLine ? WithCrLf(text) : text;
    SetFocus(t.hwnd);
    SendMessageA(t.hwnd, EM_SETSEL, 0, -1); // typing replaces the whole text
    if (typed.empty())
        SendMessageA(t.hwnd, WM_CHAR, '\b', 1);
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == '\n')
            continue; // one key, Enter, for CR LF
        SendMessageA(t.hwnd, WM_CHAR, static_cast<unsigned char>(typed[i]), 1);
    }
    std::string now = TextOf(t.hwnd);
    if (strcasecmp(now.c_str(), typed.c_str()) != 0) // ES_UPPERCASE and ES_LOWERCASE change case
        return Refused(t.name + " took only \"" + now + "\" (a limit of its length or its kind)");
    return Done("typed into " + t.name);
}

bool Checkable(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

InputReply Check(const Reached& t, bool on) {
    DWORD type = t.style & BS_TYPEMASK;
    if (t.kind != WindowKind::Button || !Checkable(type))
        return Refused(t.name + " is not a check box or radio button");
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    int wanted = on ? BST_CHECKED : BST_UNCHECKED;
    if (SendMessageA(t.hwnd, BM_GETCHECK, 0, 0) == wanted)
        return Done(t.name + " is " + (on ? "ticked" : "unticked") + " already");
    if (radio && !on)
        return Refused(t.name + " is a radio button: another of its group must be chosen");
    SetFocus(t.hwnd);
    // A three-state box goes unchecked, checked, indeterminate: off from checked is two clicks.
    for (int click = 0; click < 2 && SendMessageA(t.hwnd, BM_GETCHECK, 0, 0) != wanted; ++click)
        SendMessageA(t.hwnd, BM_CLICK, 0, 0);
    if (SendMessageA(t.hwnd, BM_GETCHECK, 0, 0) != wanted)
        return Refused("clicked " + t.name + ", but the program left it " +
                       (on ? "unticked" : "ticked"));
    return Done((on ? "ticked " : "unticked ") + t.name);
}

// The entry's index: its exact text, else its text in any case, else "#N" for the N-th.
int EntryIndex(HWND list, bool combo, const std::string& entry, int index) {
    int count = static_cast<int>(SendMessageA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    if (index >= 0)
        return index < count ? index : -1;
    int caseless = -1;
    for (int i = 0; i < count; ++i) {
        char item[1024] = "";
        if (SendMessageA(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0) >=
            static_cast<LRESULT>(sizeof item))
            continue;
        SendMessageA(list, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
        if (entry == item)
            return i;
        if (caseless < 0 && strcasecmp(entry.c_str(), item) == 0)
            caseless = i;
    }
    if (caseless >= 0 || entry.size() < 2 || entry[0] != '#')
        return caseless;
    char* end = nullptr;
    long n = std::strtol(entry.c_str() + 1, &end, 10);
    return *end == '\0' && n >= 0 && n < count ? static_cast<int>(n) : -1;
}

// As a user's choice in the list: the focus, the selection and the notification of a change of
// selection (a list box sends it only with LBS_NOTIFY), also for the entry already chosen.
InputReply Select(const Reached& t, const std::string& entry, int index) {
    bool combo = t.kind == WindowKind::ComboBox;
    if (!combo && t.kind != WindowKind::ListBox)
        return Refused(t.name + " is not a combo box or list box");
    int chosen = EntryIndex(t.hwnd, combo, entry, index);
    if (chosen < 0)
        return Refused(t.name + " has no entry " +
                       (index >= 0 ? std::to_string(index) : "\"" + entry + "\""));
    SetFocus(t.hwnd);
    SendMessageA(t.hwnd, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    if (combo || (t.style & LBS_NOTIFY))
        NotifyParent(t.hwnd, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
    return Done("chose entry " + std::to_string(chosen) + " of " + t.name);
}

InputReply Press(const Reached& t) {
    if (t.kind != WindowKind::Button || (t.style & BS_TYPEMASK) == BS_GROUPBOX)
        return Refused(t.name + " is not a button");
    SetFocus(t.hwnd);
    SendMessageA(t.hwnd, BM_CLICK, 0, 0);
    return Done("pressed " + t.name);
}

InputReply Close(const Reached& t) {
    SendMessageA(t.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return Done("closed " + t.name);
}

} // namespace

namespace user32 {

InputReply CarryOut(const InputRequest& request) {
    Reached target;
    InputReply reply;
    bool close = request.action == "close";
    if (!close && request.id == 0)
        return Refused("the " + request.action + " needs a control id");
    InputRequest whom = request;
    if (close)
        whom.id = 0; // the window itself
    if (!Reach(whom, &target, &reply))
        return reply;
    if (request.action == "type")
        return Type(target, request.text);
    if (request.action == "check")
        return Check(target, request.on);
    if (request.action == "select")
        return Select(target, request.text, request.index);
    if (request.action == "press")
        return Press(target);
    if (close)
        return Close(target);
    return Refused("there is no action \"" + request.action + "\"");
}

} // namespace user32
