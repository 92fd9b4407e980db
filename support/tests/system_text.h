// Test helper: the system's raw text for an error code, straight from FormatMessageA.
#pragma once

#include <windows.h>

#include <string>

// Empty when the system has no text for the code.
inline std::string RawSystemText(DWORD code) {
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0x0400, buffer,
                                  sizeof buffer, nullptr);
    return std::string(buffer, length);
}

// The raw text without its closing ".\r\n", as it appears inside a message.
inline std::string SentenceOf(DWORD code) {
    std::string raw = RawSystemText(code);
    const std::string end = ".\r\n";
    if (raw.size() >= end.size() && raw.compare(raw.size() - end.size(), end.size(), end) == 0)
        raw.resize(raw.size() - end.size());
    return raw;
}
