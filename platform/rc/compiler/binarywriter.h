// Little-endian output of the Win32 resource structures.
#pragma once

#include "../codepage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

class BinaryWriter {
  public:
    void Byte(uint8_t v) { bytes_.push_back(v); }
    void Word(uint16_t v) {
        Byte(static_cast<uint8_t>(v));
        Byte(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(static_cast<uint16_t>(v));
        Word(static_cast<uint16_t>(v >> 16));
    }
    // A zero-terminated UTF-16 text from ANSI.
    void Text(const std::string& ansi) {
        for (char16_t unit : w32rc::AnsiToUtf16(ansi))
            Word(unit);
        Word(0);
    }
    // An ordinal (0xFFFF, value) or a name.
    void OrdinalOrText(bool isOrdinal, uint16_t ordinal, const std::string& text) {
        if (isOrdinal) {
            Word(0xFFFF);
            Word(ordinal);
        } else {
            Text(text);
        }
    }
    void Bytes(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    void AlignDword() {
        while (bytes_.size() % 4 != 0)
            Byte(0);
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace rc
