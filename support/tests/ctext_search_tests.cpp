// Tests of CText search, comparison, case rule and replacement.
#include <gtest/gtest.h>

#include <string>

#include "CText.h"
#include "ctext_bytes.h"

using namespace std::string_literals;

struct FindCase {
    std::string text;
    const char* find;
    DWORD start;
    bool matchCase;
    LONG expected;
};

TEST(CTextSearch, Find) {
    const FindCase cases[] = {
        {"xABC", "abc", 0, false, 1},    {"xABC", "abc", 0, true, -1},
        {"xABC", "ABC", 0, true, 1},     {"abc", "", 0, true, -1},
        {"abc", nullptr, 0, true, -1},   {"abcabc", "bc", 2, true, 4},
        {"abcabc", "bc", 1, true, 1},    {"abc", "c", 3, true, -1},
        {"abc", "bcd", 1, true, -1},     {"abc", "abc", 0, true, 0},
        {"abc", "abcd", 0, false, -1},   {"", "a", 0, true, -1},
        {"a\0bc"s, "bc", 0, true, 2},    {"x\xE4Y", "\xC4y", 0, false, 1},
        {"x\xE9", "\xC9", 0, false, -1},
    };
    for (const auto& c : cases) {
        CText text = TextOf(c.text);
        EXPECT_EQ(text.Find(c.find, c.start, c.matchCase), c.expected)
            << c.text << " / " << (c.find ? c.find : "null") << " from " << c.start;
    }
}

TEST(CTextSearch, FindChar) {
    CText text = TextOf("abca\0b"s);
    EXPECT_EQ(text.FindChar('a'), 0);
    EXPECT_EQ(text.FindChar('a', 1), 3);
    EXPECT_EQ(text.FindChar('\0'), 4);
    EXPECT_EQ(text.FindChar('z'), -1);
    EXPECT_EQ(text.FindChar('b', 6), -1);
    EXPECT_EQ(text.FindChar('b', 100), -1);
}

struct EqualsCase {
    std::string left;
    std::string right;
    bool matchCase;
    bool expected;
};

TEST(CTextSearch, EqualsComparesLengthThenBytes) {
    const EqualsCase cases[] = {
        {"STRASSE", "strasse", false, true},
        {"STRASSE", "strasse", true, false},
        {"abc", "abcd", false, false},
        {"", "", true, true},
        {"\xE4", "\xC4", false, true},
        {"\xE5", "\xC5", false, true},
        {"\xF6", "\xD6", false, true},
        {"\xE9", "\xC9", false, false},
        {"\xFC", "\xDC", false, false},
        {"\xE4", "\xC4", true, false},
        {"[", "{", false, false},
        {"a\0b"s, "a\0B"s, false, true},
        {"a\0b"s, "a\0c"s, false, false},
    };
    for (const auto& c : cases) {
        CText left = TextOf(c.left);
        EXPECT_EQ(left.Equals(TextOf(c.right), c.matchCase), c.expected)
            << c.left << " vs " << c.right;
        if (c.right.find('\0') == std::string::npos) {
            EXPECT_EQ(left.Equals(c.right.c_str(), c.matchCase), c.expected)
                << c.left << " vs C text " << c.right;
        }
    }
    EXPECT_TRUE(CText().Equals(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(CText("a").Equals(static_cast<const char*>(nullptr)));
}

TEST(CTextSearch, ToUpperChangesOnlyAsciiLettersAndThreeLatin1Letters) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    CText text = TextOf(all);
    text.ToUpper();
    std::string upper = Bytes(text);
    ASSERT_EQ(upper.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        int expected = b;
        if ((b >= 'a' && b <= 'z') || b == 0xE5 || b == 0xE4 || b == 0xF6)
            expected = b - 0x20;
        EXPECT_EQ(static_cast<unsigned char>(upper[b]), expected) << "byte " << b;
    }
}

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* with;
    DWORD start;
    DWORD count;
    bool matchCase;
    const char* expected;
};

TEST(CTextSearch, Replace) {
    const ReplaceCase cases[] = {
        {"aXa", "a", "aa", 0, 0, true, "aaXaa"},     {"abab", "ab", "abab", 0, 0, true, "abababab"},
        {"aXa", "a", "b", 0, 1, true, "bXa"},        {"aaaa", "a", "b", 0, 2, true, "bbaa"},
        {"aXa", "a", "b", 1, 0, true, "aXb"},        {"AxA", "a", "b", 0, 0, false, "bxb"},
        {"AxA", "a", "b", 0, 0, true, "AxA"},        {"a-b-c", "-", "", 0, 0, true, "abc"},
        {"a-b-c", "-", "--", 0, 0, true, "a--b--c"}, {"aaa", "aa", "b", 0, 0, true, "ba"},
        {"abc", "", "x", 0, 0, true, "abc"},         {"abc", nullptr, "x", 0, 0, true, "abc"},
        {"abc", "b", nullptr, 0, 0, true, "abc"},    {"abc", "b", "x", 3, 0, true, "abc"},
    };
    for (const auto& c : cases) {
        CText text(c.text);
        text.Replace(c.find, c.with, c.start, c.count, c.matchCase);
        EXPECT_EQ(Bytes(text), c.expected)
            << c.text << ": " << (c.find ? c.find : "null") << " -> " << (c.with ? c.with : "null");
    }
}

// The search without case looks for the needle's first byte in both its cases at once;
// the place it gives must be the first of either, wherever the two cases alternate, and a
// first byte in the last bytes of the text, too near the end for the needle, is no match.
TEST(CTextSearch, FindAnyCaseTakesTheFirstPlaceOfEitherCase) {
    const std::string many(4096, 'a');
    const FindCase cases[] = {
        {"aAaAab", "AB", 0, false, 4},
        {"AaAaAb", "ab", 0, false, 4},
        {"bAbaBab", "ab", 2, false, 3},
        {"AaB", "aB", 0, true, 1},
        {"aAb", "Ab", 0, true, 1},
        {"xxa", "ab", 0, false, -1},
        {"xxA", "ab", 0, true, -1},
        {"abA", "ab", 1, false, -1},
        {"\xC4\xE4", "\xE4", 0, false, 0},
        {"ab\xD6", "\xF6", 0, false, 2},
        {"\xE5x\xC5y", "\xE5Y", 0, false, 2},
        {"a\0A\0b"s, "a", 1, false, 2},
        {many + "aB", "AB", 0, false, 4096},
        {many + "aB", "aB", 0, true, 4096},
        {many, "AAB", 0, false, -1},
    };
    for (const auto& c : cases) {
        CText text = TextOf(c.text);
        EXPECT_EQ(text.Find(c.find, c.start, c.matchCase), c.expected)
            << c.text.substr(0, 16) << " / " << c.find << " from " << c.start
            << (c.matchCase ? " match case" : " any case");
    }
}

// Every byte as a needle of one byte in a text of all 256 bytes: any case finds the
// first byte of the same letter, match case the byte itself.
TEST(CTextSearch, FindOfEveryByteFollowsTheCaseRule) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    CText text = TextOf(all);
    auto letter = [](int b) {
        return (b >= 'a' && b <= 'z') || b == 0xE5 || b == 0xE4 || b == 0xF6 ? b - 0x20 : b;
    };
    for (int b = 1; b < 256; ++b) {
        const char needle[2] = {static_cast<char>(b), '\0'};
        LONG first = 0;
        while (letter(first) != letter(b))
            ++first;
        EXPECT_EQ(text.Find(needle, 0, false), first) << "byte " << b;
        EXPECT_EQ(text.Find(needle, 0, true), b) << "byte " << b;
    }
}
