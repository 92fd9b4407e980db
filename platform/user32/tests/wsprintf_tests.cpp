// wsprintfW beside wsprintfA: the same conversions, and texts of either width by %s, %S, %hs, %ls.
#include <windows.h>

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Wsprintf, TheWideFormFormatsAsTheAnsiFormDoes) {
    WCHAR out[1024];
    int n = wsprintfW(out, L"%d|%5d|%-4d|%05d|%u|%x|%X|%#x|%c|%s|%.2s|%%|%lu", -7, 42, 3, -12,
                      4000000000u, 255, 255, 255, L'A', L"text", L"abc", 7u);
    std::wstring expected = L"-7|   42|3   |-0012|4000000000|ff|FF|0xff|A|text|ab|%|7";
    EXPECT_EQ(std::wstring(out), expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    std::wstring longText(2000, L'x');
    EXPECT_EQ(wsprintfW(out, L"%s", longText.c_str()), 1023);
}

// The account name as the LSA calls want it: "%hS" takes an ANSI text, whatever the form.
TEST(Wsprintf, TextsOfTheOtherWidthAreConverted) {
    WCHAR wide[256];
    EXPECT_EQ(wsprintfW(wide, L"%hS", ".\\postgres"), 10);
    EXPECT_EQ(std::wstring(wide), L".\\postgres");
    struct Case {
        const wchar_t* format;
        const wchar_t* expected;
    } cases[] = {
        {L"[%hs]", L"[ansi \x20ac]"}, {L"[%S]", L"[ansi \x20ac]"},  {L"[%hS]", L"[ansi \x20ac]"},
        {L"[%ls]", L"[wide]"},        {L"[%8.3hs]", L"[     ans]"}, {L"[%-7hS]", L"[ansi \x20ac ]"},
    };
    for (const auto& c : cases) {
        bool ansi = std::wstring(c.format).find(L"ls") == std::wstring::npos;
        if (ansi)
            wsprintfW(wide, c.format, "ansi \x80");
        else
            wsprintfW(wide, c.format, L"wide");
        EXPECT_EQ(std::wstring(wide), c.expected) << std::wstring(c.format).size();
    }
    char narrow[64];
    wsprintfA(narrow, "[%ls|%S|%hs|%lc]", L"w\x20ac", L"x", "y", L'z');
    EXPECT_STREQ(narrow, "[w\x80|x|y|z]") << "wide texts narrow through the code page";
    wsprintfA(narrow, "[%ls]", L"\x4e2d");
    EXPECT_STREQ(narrow, "[?]") << "a character the code page lacks";
    wsprintfW(wide, L"[%hs|%hc|%C]", nullptr, 'q', 'r');
    EXPECT_EQ(std::wstring(wide), L"[(null)|q|r]");
}

} // namespace
