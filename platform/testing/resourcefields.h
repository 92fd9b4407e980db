// Test support: reads a resource of the test binary field by field, as Windows code walks a
// template.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace w32test {

// A resource's little-endian fields, read in order.
class ResourceFields {
  public:
    ResourceFields(LPCSTR name, LPCSTR type) {
        HRSRC found = FindResourceA(nullptr, name, type);
        EXPECT_NE(found, nullptr) << GetLastError();
        if (!found)
            return;
        data_ = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
        size_ = SizeofResource(nullptr, found);
    }
    WORD Word() {
        WORD v = 0;
        if (at_ + 2 <= size_)
            std::memcpy(&v, data_ + at_, 2);
        at_ += 2;
        return v;
    }
    DWORD Dword() {
        DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    BYTE Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Text() { // UTF-16, zero-terminated
        std::string s;
        for (WORD c = Word(); c != 0 && at_ <= size_; c = Word())
            s += static_cast<char>(c);
        return s;
    }
    void Align() { at_ = (at_ + 3) & ~size_t(3); }
    size_t At() const { return at_; }
    size_t Size() const { return size_; }
    const unsigned char* Data() const { return data_; }
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

  private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0, at_ = 0;
};

} // namespace w32test
