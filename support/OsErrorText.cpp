// OsErrorText: the system's sentence for a Win32 error code, as one clause with the code.
#include "Exception.h"

namespace {
const DWORD systemTextSize = 512;
const DWORD neutralLanguage = 0x0400;
} // namespace

CText* OsErrorText(DWORD code) {
    CText* text = new CText;
    char* area = text->Extend(systemTextSize);
    if (area) {
        lstrcpyA(area, "Unknown error");
        // On failure the area keeps "Unknown error".
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, neutralLanguage, area,
                       systemTextSize, nullptr);
    }
    // Drops the unused rest of the area, then the sentence's end.
    text->TrimRight();
    while (text->Length() &&
           (text->LastChar() == '\r' || text->LastChar() == '\n' || text->LastChar() == '.'))
        text->Erase(text->Length() - 1, 1);
    FormatText(text, " (%d)", static_cast<INT>(code));
    return text;
}
