// Driving the windows of another process as a user at its desktop would: typing into an edit,
// ticking a check box, choosing a list entry, pressing a button, closing a window; and waiting
// for a window, a control or a text to appear.
//
// For tests and tools in another process than the one showing the windows; the machine is the
// one W32_PREFIX names. The input travels through the process's input socket (inputformat.h)
// and is carried out by the thread that owns the window, when it next looks at its messages,
// with the messages and notifications real input gives (WM_COMMAND EN_CHANGE, BN_CLICKED,
// CBN_SELCHANGE, LBN_SELCHANGE to the parent). Each call first waits for its window and control
// to appear in the process's snapshot, and answers once the input has been carried out (or the
// thread waits in a window that the input opened), its snapshot written: a caller can read the
// new state, or drive the next step, at once.
#pragma once

#include "windowsnapshot.h"

#include <optional>
#include <string>

namespace w32windows {

// How long a driver waits, in real milliseconds, for its window to appear and for its input
// to be carried out, unless told otherwise.
constexpr int kDriveLimitMs = 10000;

// A top-level window: by its caption or its handle, in the process with the pid or in
// whichever process shows it; by the pid alone, that process's single top-level window.
struct Target {
    int pid = 0;
    std::string caption;
    unsigned long long hwnd = 0;

    static Target Process(int pid);
    static Target Caption(const std::string& caption, int pid = 0);
    std::string Describe() const;
};

// What a user does to a control of the target window (by its id), or to the window itself.
struct Input {
    std::string action; // type, check, select, press, close
    int id = 0;
    std::string text; // typed, or the entry chosen by its text
    int index = -1;   // the entry chosen by its position
    bool on = true;   // tick or untick

    static Input Type(int id, const std::string& text);
    static Input Check(int id, bool on = true);
    // An entry by its text (exact, else in any case, else "#N" for the N-th from 0).
    static Input Select(int id, const std::string& entry);
    static Input SelectIndex(int id, int index);
    static Input Press(int id);
    static Input Close();
};

enum class DriveStatus {
    Done,
    Refused, // a user could not do it (disabled or hidden control, wrong kind); nothing happened
    Gone,    // the window or control did not appear within the limit, or went away
    Timeout, // the window's thread did not carry the input out within the limit
};

struct DriveResult {
    DriveStatus status = DriveStatus::Gone;
    std::string message;
    int pid = 0; // the process whose window it was
    bool Done() const { return status == DriveStatus::Done; }
};

DriveResult Drive(const Target& target, const Input& input, int limitMs = kDriveLimitMs);

// Waits until the target window shows; with an id, until it has that control; with a text,
// until the control's text (or, for id 0, the window's) is that text.
DriveResult WaitFor(const Target& target, int id = 0, std::optional<std::string> text = {},
                    int limitMs = kDriveLimitMs);

} // namespace w32windows
