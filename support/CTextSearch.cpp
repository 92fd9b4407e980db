// CText search, comparison and replacement, with the case rule of the system's letters.
#include "CText.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using ByteTable = std::array<unsigned char, 256>;

// a-z and the three Latin-1 letters of the Scandinavian and German alphabets
// that the texts of this system may carry; every other byte compares as itself.
constexpr ByteTable MakeUpperTable() {
    ByteTable upper{};
    for (int b = 0; b < 256; ++b)
        upper[b] = static_cast<unsigned char>(b);
    for (int b = 0x61; b <= 0x7A; ++b)
        upper[b] = static_cast<unsigned char>(b - 0x20);
    for (int b : {0xE5, 0xE4, 0xF6})
        upper[b] = static_cast<unsigned char>(b - 0x20);
    return upper;
}

// The other case of each letter of the rule above (both ways), every other byte itself:
// the bytes that compare equal to b are b and otherCase[b].
constexpr ByteTable MakeOtherCaseTable(const ByteTable& upper) {
    ByteTable other{};
    for (int b = 0; b < 256; ++b)
        other[b] = static_cast<unsigned char>(b);
    for (int b = 0; b < 256; ++b) {
        if (upper[b] != b) {
            other[b] = upper[b];
            other[upper[b]] = static_cast<unsigned char>(b);
        }
    }
    return other;
}

constexpr ByteTable upperTable = MakeUpperTable();
constexpr ByteTable otherCaseTable = MakeOtherCaseTable(upperTable);

char UpperByte(char c) {
    return static_cast<char>(upperTable[static_cast<unsigned char>(c)]);
}

char OtherCase(char c) {
    return static_cast<char>(otherCaseTable[static_cast<unsigned char>(c)]);
}

bool SameBytesAnyCase(const char* a, const char* b, DWORD count) {
    for (DWORD i = 0; i < count; ++i)
        if (UpperByte(a[i]) != UpperByte(b[i]))
            return false;
    return true;
}

// Most places a search compares differ within a few bytes, where a call of memcmp
// would cost more than the comparison, so memcmp gets only what follows the first 8.
bool SameBytesMatchCase(const char* a, const char* b, DWORD count) {
    const DWORD head = count < 8 ? count : 8;
    for (DWORD i = 0; i < head; ++i)
        if (a[i] != b[i])
            return false;
    return count == head || std::memcmp(a + head, b + head, count - head) == 0;
}

bool SameBytes(const char* a, const char* b, DWORD count, bool matchCase) {
    return matchCase ? SameBytesMatchCase(a, b, count) : SameBytesAnyCase(a, b, count);
}

// The first place in [from, end) holding c, or end.
const char* NextByte(const char* from, const char* end, char c) {
    const void* at = from < end ? std::memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
    return at ? static_cast<const char*>(at) : end;
}

// Searches the places in [from, last] where needle could start: those holding its
// first byte in either of its cases, each found with memchr; the rest of the needle
// is compared only there. The next place of each case is kept until it is passed,
// so that every byte of the text is scanned once per case.
const char* FindFrom(const char* from, const char* last, const char* needle, DWORD count,
                     bool matchCase) {
    const char* end = last + 1;
    const char first = needle[0];
    const char other = matchCase ? first : OtherCase(first);
    const char* nextFirst = NextByte(from, end, first);
    const char* nextOther = other == first ? end : NextByte(from, end, other);
    while (nextFirst != end || nextOther != end) {
        const char* at = nextFirst < nextOther ? nextFirst : nextOther;
        if (SameBytes(at + 1, needle + 1, count - 1, matchCase))
            return at;
        if (at == nextFirst)
            nextFirst = NextByte(at + 1, end, first);
        else
            nextOther = NextByte(at + 1, end, other);
    }
    return nullptr;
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
    const char* at = FindFrom(buffer_ + start, buffer_ + (length_ - count), text, count, matchCase);
    return at ? static_cast<LONG>(at - buffer_) : -1;
}

LONG CText::FindChar(char c, DWORD start) const {
    if (start >= length_)
        return -1;
    const char* end = buffer_ + length_;
    const char* at = NextByte(buffer_ + start, end, c);
    return at != end ? static_cast<LONG>(at - buffer_) : -1;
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
