// Reading the windows of running processes from their snapshots (see snapshotformat.h):
// which top-level windows exist, their captions, and each control's state.
//
// For tests and tools in another process than the one showing the windows;
// the machine is the one W32_PREFIX names. Files of processes that have ended
// are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace w32windows {

struct PaintState {
    bool painted = false;
    unsigned message = 0;  // the WM_CTLCOLOR* message of the last paint
    bool answered = false; // the parent's dialog procedure chose the colours
    bool hasBrush = false, nullBrush = false;
    uint32_t brushColor = 0;
    int brushStock = -1; // the GetStockObject index of the brush, or -1
    uint32_t bkColor = 0, textColor = 0;
    int bkMode = 0;
};

struct WindowState {
    uintptr_t hwnd = 0, parent = 0, owner = 0;
    std::string className, kind; // kind: dialog, button, edit, static, combobox, listbox, ...
    int id = 0;
    uint32_t style = 0, exStyle = 0;
    bool visible = false; // its own WS_VISIBLE
    bool shown = false;   // visible together with all its parents
    bool enabled = false, focused = false;
    long left = 0, top = 0, right = 0, bottom = 0;
    std::string text;
    std::string fontFace;
    long fontHeight = 0, fontWeight = 0;
    bool fontItalic = false;
    PaintState paint;
    int lineCount = -1, firstVisibleLine = -1; // edits
    std::vector<std::string> items;            // combo and list boxes
    int selection = -1;
    int check = -1; // buttons
    std::string image;
    bool Bold() const { return fontWeight >= 700; }
};

struct ProcessWindows {
    int pid = 0;
    std::vector<WindowState> windows; // in creation order

    std::vector<const WindowState*> TopLevel() const;
    std::vector<const WindowState*> Children(const WindowState& parent) const;
    // A control of a dialog by id, or null.
    const WindowState* Control(const WindowState& dialog, int id) const;
};

// The windows of every live process of the machine.
std::vector<ProcessWindows> ReadAllProcesses();

// The windows of one process; false when it shows none or has ended.
bool ReadProcess(int pid, ProcessWindows* out);

// Parses a snapshot's text; false when it is not one.
bool ParseSnapshot(const std::string& text, ProcessWindows* out);

// The first top-level window with this caption in any live process.
struct FoundWindow {
    ProcessWindows process;
    WindowState window;
};
bool FindTopLevelWindow(const std::string& caption, FoundWindow* found);

} // namespace w32windows
