// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX with their items) read into plain values, and
// the modal run of a dialog made from one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace user32 {

// A class, title or menu: an ordinal (0xFFFF, n) or a text.
struct NameOrOrdinal {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string text;
};

struct DialogItem {
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrOrdinal windowClass, title;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu, windowClass;
    std::string caption;
    bool hasFont = false;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = DEFAULT_CHARSET;
    std::string face;
    std::vector<DialogItem> items;
};

// Reads a template as it lies in a module's resources.
DialogTemplate ReadDialogTemplate(const void* data);

// Makes the dialog and runs it modally, as DialogBoxParamA does: its owner (the top-level window
// of parent) is disabled meanwhile, and the answer is EndDialog's result, -1 when the dialog
// could not be made.
INT_PTR RunModalDialog(HINSTANCE instance, const DialogTemplate& dialog, HWND parent, DLGPROC proc,
                       LPARAM param);

} // namespace user32
