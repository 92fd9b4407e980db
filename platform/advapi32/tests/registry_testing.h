// Small helpers shared by the registry tests: a closing key holder and value shortcuts.
#pragma once

#include <windows.h>

#include <string>

namespace regtest {

// An HKEY that closes itself.
class Key {
  public:
    Key() = default;
    ~Key() { Close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    PHKEY Out() {
        Close();
        return &key_;
    }
    operator HKEY() const { return key_; }
    void Close() {
        if (key_)
            RegCloseKey(key_);
        key_ = nullptr;
    }

  private:
    HKEY key_ = nullptr;
};

inline LONG Create(HKEY root, const char* path, Key& key, REGSAM access = KEY_ALL_ACCESS,
                   DWORD* disposition = nullptr) {
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key.Out(), disposition);
}

inline LONG Open(HKEY root, const char* path, Key& key, REGSAM access = KEY_READ) {
    return RegOpenKeyExA(root, path, 0, access, key.Out());
}

// A text value with its NUL counted, as the programs write them.
inline LONG SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

inline LONG SetBytes(HKEY key, const char* name, const std::string& bytes,
                     DWORD type = REG_BINARY) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

inline LONG SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

// The raw bytes of a value; status in *status, type in *type when given.
inline std::string Query(HKEY key, const char* name, LONG* status = nullptr,
                         DWORD* type = nullptr) {
    DWORD size = 0;
    LONG s = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    std::string bytes(size, '\0');
    if (s == ERROR_SUCCESS && size > 0)
        s = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<LPBYTE>(&bytes[0]), &size);
    if (status)
        *status = s;
    return s == ERROR_SUCCESS ? bytes.substr(0, size) : std::string();
}

} // namespace regtest
