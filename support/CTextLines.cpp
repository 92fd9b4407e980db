// CText line reading: lines end with CR LF; a lone CR or LF belongs to the line.
#include "CText.h"

#include <cstring>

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
    // A CR in the last byte ends no line, so the search stops before it.
    const char* last = buffer_ + length_ - 1;
    for (const char* at = buffer_ + start; at < last; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(last - at)));
        if (!at)
            break;
        if (at[1] == '\n') {
            // A line is taken as C text, so it ends early at a NUL byte.
            DWORD i = static_cast<DWORD>(at - buffer_);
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
