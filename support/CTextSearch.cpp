// CText search, comparison and replacement, with the case rule of the system's letters.
#include "CText.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// a-z and the three Latin-1 letters of the Scandinavian and German alphabets
// that the texts of this system may carry; every other byte compares as itself.
char UpperByte(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x61 && b <= 0x7A)
        return static_cast<char>(b - 0x20);
    if (b == 0xE5 || b == 0xE4 || b == 0xF6)
        return static_cast<char>(b - 0x20);
    return c;
}

bool SameBytes(const char* a, const char* b, DWORD count, bool matchCase) {
    if (count == 0)
        return true;
    if (matchCase)
        return std::memcmp(a, b, count) == 0;
    for (DWORD i = 0; i < count; ++i)
        if (UpperByte(a[i]) != UpperByte(b[i]))
            return false;
    return true;
}

} // namespace

void CText::ToUpper() {
    for (DWORD i = 0; i < length_; ++i)
        buffer_[i] = UpperByte(buffer_[i]);
}

LONG CText::Find(const char* text, DWORD start, bool matchCase) const {
    DWORD count = static_cast<DWORD>(lstrlenA(text));
    if (count == 0 || start >= length_ || count > length_ - start)
        return -1;
    // The first byte decides most positions without the full comparison.
    const char first = matchCase ? text[0] : UpperByte(text[0]);
    for (DWORD at = start; at <= length_ - count; ++at) {
        char here = matchCase ? buffer_[at] : UpperByte(buffer_[at]);
        if (here == first && SameBytes(buffer_ + at, text, count, matchCase))
            return static_cast<LONG>(at);
    }
    return -1;
}

LONG CText::FindChar(char c, DWORD start) const {
    for (DWORD at = start; at < length_; ++at)
        if (buffer_[at] == c)
            return static_cast<LONG>(at);
    return -1;
}

bool CText::Equals(const CText& other, bool matchCase) const {
    return other.length_ == length_ && SameBytes(buffer_, other.buffer_, length_, matchCase);
}

bool CText::Equals(const char* text, bool matchCase) const {
    DWORD count = static_cast<DWORD>(lstrlenA(text));
    return count == length_ && SameBytes(buffer_, text, length_, matchCase);
}

// Replacing each occurrence in place would copy the tail once per occurrence, so
// the result is built in one pass instead. It is the same text: the search goes
// on behind each replaced occurrence, which in the original text lies behind the
// text that was found, so inserted text is never searched again and a
// replacement that contains what it replaces cannot make the loop run for ever.
CText& CText::Replace(const char* find, const char* with, DWORD start, DWORD count,
                      bool matchCase) {
    if (!find || !with)
        return *this;
    DWORD findLength = static_cast<DWORD>(lstrlenA(find));
    DWORD withLength = static_cast<DWORD>(lstrlenA(with));
    std::vector<DWORD> places;
    for (LONG at = Find(find, start, matchCase); at != -1;
         at = Find(find, static_cast<DWORD>(at) + findLength, matchCase)) {
        places.push_back(static_cast<DWORD>(at));
        if (--count == 0)
            break;
    }
    if (places.empty())
        return *this;
    DWORD newLength = length_ + static_cast<DWORD>(places.size()) * withLength -
                      static_cast<DWORD>(places.size()) * findLength;
    char* rebuilt = static_cast<char*>(std::malloc(newLength + 1));
    if (!rebuilt)
        return *this; // out of memory: the text stays as it was
    DWORD from = 0, to = 0;
    for (DWORD place : places) {
        std::memcpy(rebuilt + to, buffer_ + from, place - from);
        to += place - from;
        std::memcpy(rebuilt + to, with, withLength);
        to += withLength;
        from = place + findLength;
    }
    std::memcpy(rebuilt + to, buffer_ + from, length_ - from);
    std::free(buffer_);
    buffer_ = rebuilt;
    length_ = newLength;
    return *this;
}
