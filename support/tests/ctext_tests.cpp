// Tests of CText construction, editing and access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CText.h"
#include "ctext_bytes.h"

using namespace std::string_literals;

TEST(CText, ConstructionAndCopiesOwnTheirBytes) {
    EXPECT_EQ(CText().Length(), 0u);
    EXPECT_EQ(CText(nullptr).Length(), 0u);
    CText original("abc");
    CText copy(original);
    copy.AppendChar('d');
    CText assigned;
    assigned = original;
    assigned.Erase(0, 1);
    EXPECT_EQ(Bytes(original), "abc");
    EXPECT_EQ(Bytes(copy), "abcd");
    EXPECT_EQ(Bytes(assigned), "bc");
    CText withNul = TextOf("a\0b"s);
    EXPECT_EQ(Bytes(CText(withNul)), "a\0b"s);
}

TEST(CText, AssignReplacesContent) {
    CText text("old content");
    EXPECT_EQ(Bytes(text.Assign("new")), "new");
    EXPECT_EQ(Bytes(text.Assign(nullptr)), "");
    CText other = TextOf("x\0y"s);
    EXPECT_EQ(Bytes(text.Assign(other)), "x\0y"s);
    EXPECT_EQ(Bytes(text.Assign(text)), "x\0y"s);
    // A tail of its own content.
    text.Assign("prefix-tail");
    EXPECT_EQ(Bytes(text.Assign(text.CStr() + 7)), "tail");
}

TEST(CText, AppendTakesCountOrWholeText) {
    CText text("ab");
    text.Append("cdef", 2);
    text.Append("gh");
    text.Append(nullptr);
    text.Append(nullptr, 3);
    text.Append("\0z", 2);
    text.AppendChar('\0');
    EXPECT_EQ(Bytes(text), "abcdgh\0z\0"s);
    EXPECT_EQ(text.Length(), 9u);
}

TEST(CText, AppendOfItsOwnContentDoublesIt) {
    CText text("abc");
    text.Append(text.CStr());
    text.Insert(text.CStr(), 0, 2);
    EXPECT_EQ(Bytes(text), "ababcabc");
}

struct InsertCase {
    const char* text;
    DWORD position;
    DWORD count;
    const char* expected;
};

TEST(CText, Insert) {
    const InsertCase cases[] = {
        {"X", 3, 0, "abcX"},    {"X", 4, 0, "abc"},     {"X", 0, 0, "Xabc"},
        {"XYZ", 1, 2, "aXYbc"}, {nullptr, 1, 0, "abc"}, {"", 1, 0, "abc"},
    };
    for (const auto& c : cases) {
        CText text("abc");
        text.Insert(c.text, c.position, c.count);
        EXPECT_EQ(Bytes(text), c.expected) << (c.text ? c.text : "null") << " at " << c.position;
    }
}

struct RangeCase {
    DWORD position;
    DWORD count;
    const char* erased;
    const char* mid;
};

TEST(CText, EraseAndMidCutCountsAtTheEnd) {
    const RangeCase cases[] = {
        {2, 100, "ab", "cdef"}, {2, 10, "ab", "cdef"}, {0, 1, "bcdef", "a"},
        {2, 2, "abef", "cd"},   {5, 1, "abcde", "f"},  {0, 6, "", "abcdef"},
        {3, 0, "abcdef", ""},   {6, 1, "abcdef", ""},  {9, 1, "abcdef", ""},
    };
    for (const auto& c : cases) {
        CText text("abcdef");
        EXPECT_EQ(Bytes(text.Mid(c.position, c.count)), c.mid) << c.position << "," << c.count;
        EXPECT_EQ(Bytes(text), "abcdef");
        EXPECT_EQ(Bytes(text.Erase(c.position, c.count)), c.erased) << c.position << "," << c.count;
    }
}

TEST(CText, TrimRightDropsNulSpaceAndBackslash) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\dir\\  ", "C:\\dir"},
        {"ab\0\0"s, "ab"},
        {"a \\\0 \\"s, "a"},
        {"   ", ""},
        {"a b", "a b"},
        {"x.\r\n", "x.\r\n"},
    };
    for (const auto& [input, expected] : cases) {
        CText text = TextOf(input);
        EXPECT_EQ(Bytes(text.TrimRight()), expected) << input;
    }
}

TEST(CText, CharAtAndLastChar) {
    CText text("abc");
    EXPECT_EQ(text.CharAt(0), 'a');
    EXPECT_EQ(text.CharAt(1), 'b');
    EXPECT_EQ(text.CharAt(10), 'c');
    EXPECT_EQ(text.LastChar(), 'c');
    EXPECT_EQ(CText().LastChar(), '\0');
}

TEST(CText, ExtendGivesZeroedBytesToFill) {
    CText text("ab");
    char* area = text.Extend(4);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(text.Length(), 6u);
    EXPECT_EQ(Bytes(text), "ab\0\0\0\0"s);
    std::memcpy(area, "cd", 2);
    EXPECT_EQ(Bytes(text), "abcd\0\0"s);
}

TEST(CText, CStrTerminatesAfterTheContent) {
    CText text("abc");
    text.Erase(2, 1);
    EXPECT_STREQ(text.CStr(), "ab");
    text = TextOf("x\0y"s);
    EXPECT_STREQ(text.CStr(), "x");
}

TEST(CText, IsBlankAndIsValidIndex) {
    EXPECT_TRUE(CText().IsBlank());
    EXPECT_TRUE(TextOf("\0\0"s).IsBlank());
    EXPECT_FALSE(CText(" ").IsBlank());
    EXPECT_FALSE(TextOf("\0a"s).IsBlank());
    CText text("ab");
    EXPECT_FALSE(text.IsValidIndex(-1));
    EXPECT_TRUE(text.IsValidIndex(0));
    EXPECT_TRUE(text.IsValidIndex(1));
    EXPECT_FALSE(text.IsValidIndex(2));
    EXPECT_FALSE(CText().IsValidIndex(0));
}
