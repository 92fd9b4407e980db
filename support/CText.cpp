// CText core: construction, exact-fit storage, editing and access.
#include "CText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

CText::CText() : buffer_(static_cast<char*>(std::malloc(1))), length_(0) {}

CText::CText(const char* text) : CText() {
    Assign(text);
}

CText::CText(const CText& other) : CText() {
    Assign(other);
}

CText::~CText() {
    std::free(buffer_);
}

// When memory runs out the text keeps its old content and length, so that the
// buffer never disagrees with the length; callers then see the change as not made.
void CText::Resize(DWORD length) {
    char* grown = static_cast<char*>(std::realloc(buffer_, static_cast<size_t>(length) + 1));
    if (!grown)
        return;
    buffer_ = grown;
    length_ = length;
}

bool CText::Holds(const char* bytes) const {
    auto address = reinterpret_cast<uintptr_t>(bytes);
    auto start = reinterpret_cast<uintptr_t>(buffer_);
    return address >= start && address <= start + length_;
}

// Shrinking moves first and growing reallocates first, so that bytes taken from
// our own buffer are read before the reallocation can move them.
void CText::CopyFrom(const char* bytes, DWORD count) {
    if (count <= length_) {
        if (count)
            std::memmove(buffer_, bytes, count);
        Resize(count);
        return;
    }
    Resize(count);
    if (length_ == count)
        std::memcpy(buffer_, bytes, count);
}

CText& CText::Assign(const char* text) {
    CopyFrom(text, static_cast<DWORD>(lstrlenA(text)));
    return *this;
}

CText& CText::Assign(const CText& other) {
    if (&other != this)
        CopyFrom(other.buffer_, other.length_);
    return *this;
}

CText& CText::Append(const char* text, DWORD count) {
    return Insert(text, length_, count);
}

CText& CText::AppendChar(char c) {
    return Insert(&c, length_, 1);
}

CText& CText::Insert(const char* text, DWORD position, DWORD count) {
    if (!text || position > length_)
        return *this;
    if (count == 0)
        count = static_cast<DWORD>(lstrlenA(text));
    if (count == 0)
        return *this;
    DWORD oldLength = length_;
    // The text may lie inside our own buffer, which the reallocation can move.
    CText copy;
    if (Holds(text)) {
        copy.CopyFrom(text, count);
        text = copy.buffer_;
    }
    Resize(oldLength + count);
    if (length_ == oldLength)
        return *this;
    std::memmove(buffer_ + position + count, buffer_ + position, oldLength - position);
    std::memcpy(buffer_ + position, text, count);
    return *this;
}

CText& CText::Erase(DWORD position, DWORD count) {
    if (position >= length_ || count == 0)
        return *this;
    if (count > length_ - position)
        count = length_ - position;
    std::memmove(buffer_ + position, buffer_ + position + count, length_ - position - count);
    Resize(length_ - count);
    return *this;
}

CText CText::Mid(DWORD position, DWORD count) const {
    CText part;
    if (position >= length_)
        return part;
    if (count > length_ - position)
        count = length_ - position;
    part.CopyFrom(buffer_ + position, count);
    return part;
}

CText& CText::TrimRight() {
    DWORD kept = length_;
    while (kept &&
           (buffer_[kept - 1] == '\0' || buffer_[kept - 1] == ' ' || buffer_[kept - 1] == '\\'))
        --kept;
    Resize(kept);
    return *this;
}

char* CText::Extend(DWORD count) {
    DWORD oldLength = length_;
    Resize(oldLength + count);
    if (length_ != oldLength + count)
        return nullptr;
    std::memset(buffer_ + oldLength, 0, count);
    return buffer_ + oldLength;
}

char CText::LastChar() const {
    return length_ ? buffer_[length_ - 1] : '\0';
}

char CText::CharAt(DWORD position) const {
    if (length_ == 0)
        return '\0';
    return position < length_ ? buffer_[position] : buffer_[length_ - 1];
}

char* CText::CStr() {
    buffer_[length_] = '\0';
    return buffer_;
}

const char* CText::CStr() const {
    buffer_[length_] = '\0';
    return buffer_;
}

bool CText::IsBlank() const {
    for (DWORD i = 0; i < length_; ++i)
        if (buffer_[i] != '\0')
            return false;
    return true;
}

bool CText::IsValidIndex(LONG position) const {
    return position >= 0 && static_cast<DWORD>(position) < length_;
}
