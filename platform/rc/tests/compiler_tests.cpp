// The resource compiler's preprocessor, expressions and diagnostics, on scripts written for each
// case.
#include "scratch.h"
#include "script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The style of the first control of a one-control dialog.
uint32_t FirstControlStyle(Scratch& s, const std::string& control) {
    auto r = s.Compile("1 DIALOG 0, 0, 10, 10\nBEGIN\n" + control + "\nEND\n");
    EXPECT_EQ(r.size(), 1u);
    // header 18 bytes, menu, class, empty title: 3 words = 24, aligned to 24
    return r.empty() ? 0 : Dword(r[0].data, 24);
}

TEST(Compiler, ControlStylesStartFromEachKeywordsDefaults) {
    struct Case {
        const char* control;
        uint32_t style;
    } cases[] = {
        {"LTEXT \"a\", 1, 0, 0, 1, 1", 0x50020000},
        {"CTEXT \"a\", 1, 0, 0, 1, 1", 0x50020001},
        {"RTEXT \"a\", 1, 0, 0, 1, 1, NOT WS_GROUP", 0x50000002},
        {"PUSHBUTTON \"a\", 1, 0, 0, 1, 1, WS_DISABLED", 0x58010000},
        {"CHECKBOX \"a\", 1, 0, 0, 1, 1", 0x50010002},
        {"AUTORADIOBUTTON \"a\", 1, 0, 0, 1, 1", 0x50010009},
        {"GROUPBOX \"a\", 1, 0, 0, 1, 1", 0x50000007},
        {"EDITTEXT 1, 0, 0, 1, 1, ES_MULTILINE | ES_READONLY | WS_VSCROLL", 0x50a10804},
        {"COMBOBOX 1, 0, 0, 1, 1", 0x50010001},
        {"CONTROL \"\", 1, \"Static\", SS_ETCHEDHORZ, 0, 0, 1, 1", 0x50000010},
        {"CONTROL \"\", 1, BUTTON, BS_AUTOCHECKBOX | NOT WS_VISIBLE | WS_TABSTOP, 0, 0, 1, 1",
         0x40010003},
        {"LTEXT \"a\", 1, 0, 0, 1, 1, (WS_BORDER | SS_NOTIFY) & ~SS_NOTIFY", 0x50820000},
    };
    Scratch s;
    for (const auto& c : cases)
        EXPECT_EQ(FirstControlStyle(s, c.control), c.style) << c.control;
}

TEST(Compiler, PreprocessorChoosesBranchesAndExpandsMacros) {
    Scratch s;
    s.Write("ids.h", "#ifndef IDS_H\n#define IDS_H\n#define BASE 100\n#define PICTURE (BASE + 10)\n"
                     "struct Ignored { int x; };\n#endif\n");
    s.Write("a.bmp", std::string("BM") + std::string(12, '\0') + std::string(1, '\x28') +
                         std::string(39, '\0'));
    auto r = s.Compile("#include \"ids.h\"\n#include \"ids.h\"\n"
                       "#if BASE > 50 && defined(PICTURE)\nPICTURE BITMAP \"a.bmp\"\n"
                       "#elif 1\nbroken\n#else\nbroken\n#endif\n"
                       "#if 0\n#error never\n#endif\n"
                       "Named BITMAP a.bmp\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type.ordinal, 2);
    EXPECT_EQ(r[0].name.ordinal, 110);
    EXPECT_EQ(r[1].name.name, "NAMED");
    EXPECT_EQ(r[0].data.size(), 40u); // the file minus its 14-byte header
}

TEST(Compiler, TextsJoinEscapeAndKeepTheCodePage) {
    Scratch s;
    auto r =
        s.Compile("1 DIALOG 0, 0, 1, 1\nCAPTION \"a\"\"b\" \"\\tc\\x41\xe9\x80\"\nBEGIN\nEND\n");
    ASSERT_EQ(r.size(), 1u);
    std::vector<uint16_t> title;
    for (size_t at = 18 + 4; r[0].data[at] | r[0].data[at + 1]; at += 2)
        title.push_back(static_cast<uint16_t>(r[0].data[at] | r[0].data[at + 1] << 8));
    std::vector<uint16_t> expected = {'a', '"', 'b', '\t', 'c', 'A', 0xE9, 0x20AC};
    EXPECT_EQ(title, expected);
}

TEST(Compiler, MistakesAreReportedWithFileAndLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", UNDEFINED_ID, 0, 0, 1, 1\nEND\n",
         "test.rc(3): undefined symbol \"UNDEFINED_ID\""},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  SLIDER 1, 0, 0, 1, 1\nEND\n",
         "test.rc(3): unknown control \"SLIDER\""},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n", "missing END"},
        {"1 BITMAP \"absent.bmp\"\n", "test.rc(1): cannot find \"absent.bmp\""},
        {"#include \"absent.h\"\n", "test.rc(1): cannot find \"absent.h\""},
        {"#if 1\n", "#if without #endif"},
        {"#endif\n", "test.rc(1): #endif without #if"},
        {"1 DIALOG 0, 0, 1\nBEGIN\nEND\n", "test.rc(2): expected ',' before \"BEGIN\""},
        {"\n\n#error stop here\n", "test.rc(3): #error stop here"},
        {"1 DIALOG 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND\n", "test.rc(2): unterminated string"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "test.rc(4): string 1 defined twice"},
    };
    Scratch s;
    for (const auto& c : cases) {
        try {
            s.Compile(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const rc::ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << " <- " << c.script;
        }
    }
}

TEST(Compiler, GeneratedSourceRegistersEveryResource) {
    Scratch s;
    auto r = s.Compile("STRINGTABLE\nBEGIN\n 1, \"one\"\n 17, \"seventeen\"\nEND\n");
    ASSERT_EQ(r.size(), 2u); // blocks 1 and 2
    EXPECT_EQ(r[0].name.ordinal, 1);
    EXPECT_EQ(r[1].name.ordinal, 2);
    std::string source = rc::GenerateSource(r, "test.rc");
    EXPECT_NE(source.find("{6, nullptr, 1, nullptr, 1033, kData0,"), std::string::npos) << source;
    EXPECT_NE(source.find("ModuleResources kModuleResources(kEntries"), std::string::npos);
    EXPECT_EQ(rc::GenerateSource({}, "empty.rc").find("kModuleResources"), std::string::npos);
}

TEST(Compiler, NamesWithAnyBytesStayOneLiteralOfTheGeneratedSource) {
    Scratch s;
    s.Write("a.bin", "data");
    auto r = s.Compile("\"a\\nb\\\"?\xe9\" RCDATA a.bin\n");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name.name, "A\nB\"?\xe9");
    std::string source = rc::GenerateSource(r, "test.rc");
    EXPECT_NE(source.find("{10, nullptr, 0, \"A\\012B\\\"\\?\\351\", 1033,"), std::string::npos)
        << source;
}

} // namespace
