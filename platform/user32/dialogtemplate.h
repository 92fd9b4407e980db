// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX with their items) read into plain values.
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

} // namespace user32
