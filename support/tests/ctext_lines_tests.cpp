// Tests of CText::ReadLine and the caller's line loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CText.h"
#include "ctext_bytes.h"

using namespace std::string_literals;

namespace {
std::vector<std::string> Lines(const std::string& bytes) {
    CText text = TextOf(bytes);
    std::vector<std::string> lines;
    LONG position = 0;
    CText line("stale");
    while (text.IsValidIndex(position)) {
        text.ReadLine(&position, &line);
        lines.push_back(Bytes(line));
    }
    return lines;
}
} // namespace

TEST(CTextLines, LinesEndOnlyAtCrLf) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"one\r\n\r\ntwo", {"one", "", "two"}},
        {"one\r\n", {"one"}},
        {"a\nb", {"a\nb"}},
        {"a\rb\r\n", {"a\rb"}},
        {"x\r", {"x\r"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"", {}},
        {"\n\r\nz", {"\n", "z"}},
        // A line that ends in CR LF is C text; the last one keeps every byte.
        {"a\0b\r\nc"s, {"a", "c"}},
        {"x\r\na\0b"s, {"x", "a\0b"s}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Lines(text), expected) << text;
}

TEST(CTextLines, ReadLineMovesPastTheBreak) {
    CText text("ab\r\ncd");
    CText line;
    LONG position = 0;
    EXPECT_EQ(text.ReadLine(&position, &line), &line);
    EXPECT_EQ(Bytes(line), "ab");
    EXPECT_EQ(position, 4);
    text.ReadLine(&position, &line);
    EXPECT_EQ(Bytes(line), "cd");
    EXPECT_EQ(position, 6);
}

TEST(CTextLines, BadPositionsBecomeTheLineText) {
    CText text("ab");
    CText line("previous");
    text.ReadLine(nullptr, &line);
    EXPECT_EQ(Bytes(line), "Invalid param");
    for (LONG bad : {-1, 2, 100}) {
        LONG position = bad;
        text.ReadLine(&position, &line);
        EXPECT_EQ(Bytes(line), "Out of bounds") << bad;
        EXPECT_EQ(position, bad);
    }
}

// The break is looked for from one CR to the next: a CR that is not followed by LF stays
// in the line, also right before a break or at the very end.
TEST(CTextLines, CrWithoutLfBelongsToTheLine) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\r\r\nb", {"a\r", "b"}},
        {"\r\r\r\n\r", {"\r\r", "\r"}},
        {"a\rb\rc\r\n", {"a\rb\rc"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Lines(text), expected) << text;
}
