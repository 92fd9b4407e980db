// Test helpers: CText content as std::string and back, NUL bytes included.
#pragma once

#include <string>

#include "CText.h"

inline std::string Bytes(const CText& text) {
    return std::string(text.CStr(), text.Length());
}

inline CText TextOf(const std::string& bytes) {
    CText text;
    text.Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    return text;
}
