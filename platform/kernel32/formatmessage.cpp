// FormatMessageA for the system's message texts.
#include "systemmessages.h"

#include <cstring>

namespace {
const DWORD errorMessageNotFound = 317;   // ERROR_MR_MID_NOT_FOUND
const DWORD errorLanguageNotFound = 1815; // ERROR_RESOURCE_LANG_NOT_FOUND

bool EnglishOrNeutral(DWORD languageId) {
    WORD primary = static_cast<WORD>(languageId & 0x3FF);
    return languageId == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}
} // namespace

extern "C" DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId,
                                       DWORD languageId, LPSTR buffer, DWORD size,
                                       va_list* arguments) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!EnglishOrNeutral(languageId)) {
        SetLastError(errorLanguageNotFound);
        return 0;
    }
    const char* text = k32::SystemMessageText(messageId);
    if (!text) {
        SetLastError(errorMessageNotFound);
        return 0;
    }
    // The system texts have no inserts, so the argument list is never read.
    DWORD length = static_cast<DWORD>(std::strlen(text));
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        char* copy = static_cast<char*>(LocalAlloc(LPTR, length + 1 > size ? length + 1 : size));
        if (!copy) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(copy, text, length + 1);
        *reinterpret_cast<char**>(buffer) = copy;
        return length;
    }
    if (length + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length + 1);
    return length;
}
