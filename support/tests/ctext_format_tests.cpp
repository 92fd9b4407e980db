// Tests of the CText % formatter (FormatText and CText::AppendFormatV).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "CText.h"
#include "ctext_bytes.h"

struct FormatCase {
    const char* before;
    std::function<void(CText*)> format;
    std::string expected;
};

TEST(CTextFormat, SubstitutesPairsInPlace) {
    const FormatCase cases[] = {
        {"abc", [](CText* t) { FormatText(t, "%d%%", 42); }, "abc42%"},
        {"", [](CText* t) { FormatText(t, "%x%d", 5); }, "%x5"},
        {"", [](CText* t) { FormatText(t, "%u%o%d", 7); }, "%u%o7"},
        {"", [](CText* t) { FormatText(t, "%h", 255); }, "FF"},
        {"", [](CText* t) { FormatText(t, "%h", 0); }, "0"},
        {"", [](CText* t) { FormatText(t, "%h", -1); }, "FFFFFFFF"},
        {"", [](CText* t) { FormatText(t, "%b", 5); }, "101"},
        {"", [](CText* t) { FormatText(t, "%b", 0); }, "0"},
        {"", [](CText* t) { FormatText(t, "%b", -1); }, std::string(32, '1')},
        {"", [](CText* t) { FormatText(t, "%c", 65); }, "A"},
        {"", [](CText* t) { FormatText(t, "%c", 0x141); }, "A"},
        {"", [](CText* t) { FormatText(t, "%d", -7); }, "-7"},
        {"", [](CText* t) { FormatText(t, "%d", 0); }, "0"},
        {"", [](CText* t) { FormatText(t, "%d", INT_MIN); }, "-2147483648"},
        {"", [](CText* t) { FormatText(t, " (%d)", 5); }, " (5)"},
        {"", [](CText* t) { FormatText(t, "[%s]", "hi"); }, "[hi]"},
        {"", [](CText* t) { FormatText(t, "%s=%d", "%d", 3); }, "%d=3"},
        {"", [](CText* t) { FormatText(t, "%s|%d", nullptr, 1); }, "|1"},
        {"", [](CText* t) { FormatText(t, "%c%d", 0, 5); }, "5"},
        {"", [](CText* t) { FormatText(t, "100%", 1); }, "100%"},
        {"", [](CText* t) { FormatText(t, "%", 1); }, "%"},
        {"abc", [](CText* t) { FormatText(t, "", 1); }, "abc"},
        {"", [](CText* t) { FormatText(t, "%%d", 9); }, "%d"},
        {"", [](CText* t) { FormatText(t, "%%%d", 4); }, "%4"},
        {"", [](CText* t) { FormatText(t, "%%%%", 4); }, "%%"},
        {"%d", [](CText* t) { FormatText(t, "%d", 1); }, "%d1"},
        {"", [](CText* t) { FormatText(t, "%s is %d (%h, %b, %c)", "x", 10, 10, 10, 33); },
         "x is 10 (A, 1010, !)"},
        {"", [](CText* t) { FormatText(t, "%s%s%s", "long text", "", "%s"); }, "long text%s"},
    };
    for (const auto& c : cases) {
        CText text(c.before);
        c.format(&text);
        EXPECT_EQ(Bytes(text), c.expected);
    }
}

TEST(CTextFormat, FormatTextAppendsAndReturnsItsTarget) {
    CText text("n=");
    EXPECT_EQ(FormatText(FormatText(&text, "%d", 1), ",%d", 2), &text);
    EXPECT_EQ(Bytes(text), "n=1,2");
}

// Long runs between the pairs and a long %s, after content that holds a NUL byte: the
// content stays whole and every run and text lands in order.
TEST(CTextFormat, LongRunsAndTextsAfterContentWithNulBytes) {
    const std::string before("a\0b", 3);
    const std::string runOne(5000, 'x'), runTwo(3000, 'y'), longText(10000, 's');
    const std::string format = runOne + "%d" + runTwo + "%s%%" + "%c";
    CText text = TextOf(before);
    FormatText(&text, format.c_str(), -12, longText.c_str(), '!');
    EXPECT_EQ(Bytes(text), before + runOne + "-12" + runTwo + longText + "%!");
}
