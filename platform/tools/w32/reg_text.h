// Text forms of registry keys and data as the reg command reads and prints them.
#pragma once

#include <windows.h>

#include <string>

namespace w32tool {

struct RegKeyName {
    HKEY root = nullptr;
    std::string rootName; // the full name: HKEY_LOCAL_MACHINE
    std::string subkey;   // below the root, as typed; may be empty
    std::string FullName() const { return subkey.empty() ? rootName : rootName + "\\" + subkey; }
};

// "HKLM\SOFTWARE\X" and the like; false for a root this machine does not keep.
bool ParseKeyName(const std::string& text, RegKeyName& key);

// REG_SZ and the like, without regard to case.
bool ParseType(const std::string& name, DWORD& type);
std::string TypeName(DWORD type);

// The bytes that /d text stands for in a type: a text with its NUL, a number
// (decimal or 0x hex), hex digits for binary data, texts parted by the
// separator for a multi-string. False with a message when the text is no such data.
bool ParseData(DWORD type, const std::string& text, const std::string& separator,
               std::string& bytes, std::string& error);

// Data as reg query shows it.
std::string FormatData(DWORD type, const std::string& bytes);

// The message for a registry status, without "ERROR: ".
std::string StatusText(LONG status);

} // namespace w32tool
