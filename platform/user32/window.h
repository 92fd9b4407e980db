// Windows of the process as user32 keeps them: one record per window, in a table
// that every thread shares, each window owned by the thread that created it.
//
// Nothing is shown on a display. A window keeps the state a user would see
// (text, visibility, enabled state, focus, font, the colours its parent chose
// when it was last painted) and the state of its control class (an edit's
// first visible line, a list's items, a button's check). The record's fields
// are guarded by WindowLock(); code that calls a window or dialog procedure
// never holds it.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace user32 {

struct ThreadQueue;

enum class WindowKind { Dialog, Button, Edit, Static, ComboBox, ListBox, ScrollBar, Other };

// What the window's parent answered the last time the window was painted.
struct PaintRecord {
    bool painted = false;
    UINT message = 0;      // the WM_CTLCOLOR* message that was sent
    bool answered = false; // the dialog procedure chose the colours itself
    HBRUSH brush = nullptr;
    COLORREF bkColor = 0, textColor = 0;
    int bkMode = OPAQUE;
};

struct Window {
    HWND hwnd = nullptr;
    HWND parent = nullptr; // child windows
    HWND owner = nullptr;  // top-level windows owned by another
    std::shared_ptr<ThreadQueue> thread;
    WindowKind kind = WindowKind::Other;
    std::string className;
    DWORD style = 0, exStyle = 0;
    int id = 0;
    HINSTANCE instance = nullptr;
    RECT rect{}; // pixels, in the parent's client area (or on the screen)
    std::string text;
    HFONT font = nullptr;
    std::vector<HWND> children; // in creation order, which is the tab order
    LONG_PTR userData = 0;      // GWLP_USERDATA

    // Dialogs.
    DLGPROC dialogProc = nullptr;
    LONG_PTR msgResult = 0, dialogUser = 0;
    HFONT ownFont = nullptr; // the template's font, deleted with the dialog
    int baseUnitX = 8, baseUnitY = 16;
    bool modal = false, ended = false;
    INT_PTR endResult = 0;

    // Edit controls.
    int firstVisibleLine = 0;
    UINT textLimit = 30000;
    bool modified = false;
    size_t selStart = 0, selEnd = 0; // the selection; the caret where both meet

    // Combo and list boxes.
    std::vector<std::string> items;
    std::vector<LONG_PTR> itemData;
    int selection = -1;

    // Buttons.
    int check = BST_UNCHECKED;

    // Static controls with a picture.
    HANDLE image = nullptr;
    std::string imageName; // "bitmap 110", "icon 100"

    bool needsPaint = true;
    PaintRecord paint;
    bool destroying = false;
};

std::mutex& WindowLock();

// Adds a window to the table and gives it its handle.
HWND InsertWindow(std::shared_ptr<Window> window);
// Takes a window out of the table (and out of its parent's children).
void RemoveWindow(HWND hwnd);
std::shared_ptr<Window> FindWindowRecord(HWND hwnd);
std::shared_ptr<Window> FindWindowRecordLocked(HWND hwnd); // the lock is held
// Every window, in creation order (for painting and the snapshot).
std::vector<std::shared_ptr<Window>> AllWindows();

// True when the window and all its ancestors have WS_VISIBLE; the lock must be held.
bool ShownLocked(const Window& window);
// Marks a window, and the windows inside it, for painting and the snapshot for writing.
void MarkChangedLocked(Window& window, bool withChildren = false);
void MarkSnapshotDirty();

// Calls the window's procedure on the calling thread (which must own it).
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The procedures of the predefined classes and of dialogs.
LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam); // combo and list
LRESULT StaticProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The colours a window gets when nobody answers its WM_CTLCOLOR* message.
HBRUSH DefaultColors(UINT message, HDC dc);

// Sends WM_COMMAND with a notification code from a control to its parent.
void NotifyParent(HWND control, WORD code);

// Line count of an edit's text as a multi-line edit counts it (CR LF ends a line).
int CountLines(const std::string& text);

// Destroys a window tree without calling any procedure (its thread has ended).
void DestroyQuietly(HWND hwnd);

} // namespace user32
