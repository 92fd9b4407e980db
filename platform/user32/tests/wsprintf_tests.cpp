// wsprintfW beside wsprintfA: the same conversions, and texts of either width by %s, %S, %hs, %ls.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

TEST(Wsprintf, TheWideFormFormatsAsTheAnsiFormDoes) {
    WCHAR out[1024];
    int n = wsprintfW(out, u"%d|%5d|%-4d|%05d|%u|%x|%X|%#x|%c|%s|%.2s|%%|%lu", -7, 42, 3, -12,
                      4000000000u, 255, 255, 255, u'A', u"text", u"abc", 7u);
    std::u16string expected = u"-7|   42|3   |-0012|4000000000|ff|FF|0xff|A|text|ab|%|7";
    EXPECT_EQ(std::u16string(out), expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    std::u16string longText(2000, u'x');
    EXPECT_EQ(wsprintfW(out, u"%s", longText.c_str()), 1023);
}

// The account name as the LSA calls want it: "%hS" takes an ANSI text, whatever the form.
TEST(Wsprintf, TextsOfTheOtherWidthAreConverted) {
    WCHAR wide[256];
    EXPECT_EQ(wsprintfW(wide, u"%hS", ".\\postgres"), 10);
    EXPECT_EQ(std::u16string(wide), u".\\postgres");
    struct Case {
        const char16_t* format;
        const char16_t* expected;
    } cases[] = {
        {u"[%hs]", u"[ansi \x20ac]"}, {u"[%S]", u"[ansi \x20ac]"},  {u"[%hS]", u"[ansi \x20ac]"},
        {u"[%ls]", u"[wide]"},        {u"[%8.3hs]", u"[     ans]"}, {u"[%-7hS]", u"[ansi \x20ac ]"},
    };
    for (const auto& c : cases) {
        bool ansi = std::u16string(c.format).find(u"ls") == std::u16string::npos;
        if (ansi)
            wsprintfW(wide, c.format, "ansi \x80");
        else
            wsprintfW(wide, c.format, u"wide");
        EXPECT_EQ(std::u16string(wide), c.expected) << std::u16string(c.format).size();
    }
    char narrow[64];
    wsprintfA(narrow, "[%ls|%S|%hs|%lc]", u"w\x20ac", u"x", "y", u'z');
    EXPECT_STREQ(narrow, "[w\x80|x|y|z]") << "wide texts narrow through the code page";
    wsprintfA(narrow, "[%ls]", u"\x4e2d");
    EXPECT_STREQ(narrow, "[?]") << "a character the code page lacks";
    wsprintfW(wide, u"[%hs|%hc|%C]", nullptr, 'q', 'r');
    EXPECT_EQ(std::u16string(wide), u"[(null)|q|r]");
}

// Wide text is UTF-16 whatever the host's wchar_t: a case's text through each conversion, in
// units of two bytes, with nothing written past the NUL. ANSI is Windows-1252, which lacks the
// units of a surrogate pair: each becomes '?'.
TEST(Wsprintf, WideTextIsUtf16Units) {
    struct Case {
        const char* name;
        const char* ansi;    // the text in ANSI ('?' where the code page lacks it)
        std::u16string wide; // the text in UTF-16
        bool ansiRoundTrips; // whether the wide text is the ANSI text widened
    } cases[] = {
        {"ascii", ".\\postgres", u".\\postgres", true},
        {"latin1", "caf\xe9 \xff", u"caf\u00e9 \u00ff", true},
        {"windows1252", "\x80 \x9f", u"\u20ac \u0178", true},
        {"surrogatePair", "a??z", u"a\U0001F600z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR wide[64];
        std::fill(std::begin(wide), std::end(wide), WCHAR(0xFFFF));
        int n = wsprintfW(wide, u"%s", c.wide.c_str());
        EXPECT_EQ(n, static_cast<int>(c.wide.size()));
        EXPECT_EQ(std::u16string(wide), c.wide);
        EXPECT_EQ(wide[n + 1], WCHAR(0xFFFF)) << "a unit past the NUL was written";
        if (c.ansiRoundTrips) {
            n = wsprintfW(wide, u"%hS", c.ansi);
            EXPECT_EQ(std::u16string(wide, n), c.wide) << "%hS";
        }
        char narrow[64];
        n = wsprintfA(narrow, "%ls", c.wide.c_str());
        EXPECT_STREQ(narrow, c.ansi) << "%ls";
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.ansi)));
    }
    EXPECT_EQ(sizeof(WCHAR), 2u);
    // A surrogate pair is two units of a wide field: a precision of one keeps only the first.
    WCHAR cut[8];
    EXPECT_EQ(wsprintfW(cut, u"%.1s", u"\U0001F600"), 1);
    EXPECT_EQ(cut[0], 0xD83D);
}

} // namespace
