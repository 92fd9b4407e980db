// CText line reading: lines end with CR LF; a lone CR or LF belongs to the line.
#include "CText.h"

CText* CText::ReadLine(LONG* position, CText* line) const {
    if (!position) {
        line->Assign("Invalid param");
        return line;
    }
    if (!IsValidIndex(*position)) {
        line->Assign("Out of bounds");
        return line;
    }
    DWORD start = static_cast<DWORD>(*position);
    for (DWORD i = start; i + 1 < length_; ++i) {
        if (buffer_[i] == '\r' && buffer_[i + 1] == '\n') {
            // A line is taken as C text, so it ends early at a NUL byte.
            CText bytes = Mid(start, i - start);
            line->Assign(bytes.CStr());
            *position = static_cast<LONG>(i + 2);
            return line;
        }
    }
    CText rest = Mid(start, length_ - start);
    line->Assign(rest);
    *position = static_cast<LONG>(length_);
    return line;
}
