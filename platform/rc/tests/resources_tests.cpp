// The resources of tests/sample.rc as this test binary carries them: binary layouts field by field.
#include "../../testing/testmachine.h"
#include "resourcefields.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Fields = w32test::ResourceFields;

struct ExpectedItem {
    DWORD style, exStyle;
    short x, y, cx, cy;
    WORD id;
    WORD classOrdinal; // 0 for a named class
    const char* className;
    bool titleIsOrdinal;
    WORD titleOrdinal;
    const char* title;
};

TEST(ModuleResources, DialogTemplateIsLaidOutAsWindowsDoes) {
    Fields f(MAKEINTRESOURCEA(200), RT_DIALOG);
    EXPECT_EQ(f.Dword(), DWORD(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION));
    EXPECT_EQ(f.Dword(), 0u); // no extended style
    EXPECT_EQ(f.Word(), 7);   // controls
    EXPECT_EQ(f.Word(), 10);
    EXPECT_EQ(f.Word(), 20);
    EXPECT_EQ(f.Word(), 120); // (100 + 20) from a macro
    EXPECT_EQ(f.Word(), 80);
    EXPECT_EQ(f.Word(), 0); // no menu
    EXPECT_EQ(f.Word(), 0); // the standard dialog class
    EXPECT_EQ(f.Text(), "Sample \"quoted\"");
    EXPECT_EQ(f.Word(), 8);
    EXPECT_EQ(f.Text(), "MS Sans Serif");

    const DWORD child = WS_CHILD | WS_VISIBLE;
    const ExpectedItem items[] = {
        {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 5, 60, 50, 14, IDOK, 0x80, "", false, 0, "OK"},
        {child | WS_TABSTOP | ES_AUTOHSCROLL, 0, 5, 5, 100, 12, 101, 0x81, "", false, 0, ""},
        {child | WS_GROUP | SS_LEFT, 0, 5, 20, 40, 8, 0xFFFF, 0x82, "", false, 0, "Name:"},
        {child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 5, 30, 100, 50, 102, 0x85, "",
         false, 0, ""},
        {child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 45, 60, 10, 103, 0x80, "", false, 0, "Check"},
        {child | SS_BITMAP, 0, 110, 5, 20, 20, 104, 0x82, "", true, 210, ""},
        {child | WS_BORDER, WS_EX_CLIENTEDGE, 1, 2, 3, 4, 300, 0, "SysListView32", false, 0,
         "Custom"},
    };
    for (const auto& e : items) {
        SCOPED_TRACE(e.id);
        f.Align();
        EXPECT_EQ(f.At() % 4, 0u);
        EXPECT_EQ(f.Dword(), e.style);
        EXPECT_EQ(f.Dword(), e.exStyle);
        EXPECT_EQ(short(f.Word()), e.x);
        EXPECT_EQ(short(f.Word()), e.y);
        EXPECT_EQ(short(f.Word()), e.cx);
        EXPECT_EQ(short(f.Word()), e.cy);
        EXPECT_EQ(f.Word(), e.id);
        if (e.classOrdinal) {
            EXPECT_EQ(f.Word(), 0xFFFF);
            EXPECT_EQ(f.Word(), e.classOrdinal);
        } else {
            EXPECT_EQ(f.Text(), e.className);
        }
        if (e.titleIsOrdinal) {
            EXPECT_EQ(f.Word(), 0xFFFF);
            EXPECT_EQ(f.Word(), e.titleOrdinal);
        } else {
            EXPECT_EQ(f.Text(), e.title);
        }
        EXPECT_EQ(f.Word(), 0); // no creation data
    }
    EXPECT_EQ(f.At(), f.Size());
}

TEST(ModuleResources, ExtendedDialogTemplateCarriesHelpIdsWeightsAndDwordIds) {
    Fields f(MAKEINTRESOURCEA(201), RT_DIALOG);
    EXPECT_EQ(f.Word(), 1);      // version
    EXPECT_EQ(f.Word(), 0xFFFF); // signature
    EXPECT_EQ(f.Dword(), 77u);   // help id
    EXPECT_EQ(f.Dword(), 0u);
    EXPECT_EQ(f.Dword(), DWORD(DS_SETFONT | WS_CHILD)); // a STYLE replaces the default
    EXPECT_EQ(f.Word(), 2);
    for (int i = 0; i < 4; ++i)
        f.Word();
    EXPECT_EQ(f.Word(), 0);
    EXPECT_EQ(f.Word(), 0);
    EXPECT_EQ(f.Text(), "");
    EXPECT_EQ(f.Word(), 9);
    EXPECT_EQ(f.Word(), 700);
    EXPECT_EQ(f.Byte(), 1); // italic
    EXPECT_EQ(f.Byte(), 0); // charset
    EXPECT_EQ(f.Text(), "Tahoma");
    f.Align();
    EXPECT_EQ(f.Dword(), 99u); // help id
    EXPECT_EQ(f.Dword(), DWORD(WS_EX_TRANSPARENT));
    EXPECT_EQ(f.Dword(), DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_RADIOBUTTON));
    for (int i = 0; i < 4; ++i)
        f.Word();
    EXPECT_EQ(f.Dword(), 401u);
    EXPECT_EQ(f.Word(), 0xFFFF);
    EXPECT_EQ(f.Word(), 0x80);
    EXPECT_EQ(f.Text(), "One");
    EXPECT_EQ(f.Word(), 0);
    f.Align();
    f.Dword();
    f.Dword();
    EXPECT_EQ(f.Dword(), DWORD(WS_CHILD | WS_VISIBLE | BS_GROUPBOX)); // no tab stop
}

TEST(ModuleResources, BitmapIsThePackedDibOfItsFile) {
    Fields f(MAKEINTRESOURCEA(210), RT_BITMAP);
    std::string file = w32test::ReadHostFile(W32_SAMPLE_DIR "/sample.bmp");
    ASSERT_GT(file.size(), 14u);
    ASSERT_EQ(f.Size(), file.size() - 14);
    EXPECT_EQ(std::memcmp(f.Data(), file.data() + 14, f.Size()), 0);
    EXPECT_EQ(f.Dword(), 40u);
    EXPECT_EQ(f.Dword(), 3u);
    EXPECT_EQ(f.Dword(), 2u);
}

TEST(ModuleResources, IconFileBecomesAGroupAndItsImages) {
    Fields group(MAKEINTRESOURCEA(220), RT_GROUP_ICON);
    EXPECT_EQ(group.Word(), 0);
    EXPECT_EQ(group.Word(), 1);
    ASSERT_EQ(group.Word(), 1);
    EXPECT_EQ(group.Byte(), 16);
    EXPECT_EQ(group.Byte(), 16);
    EXPECT_EQ(group.Byte(), 16); // colours
    EXPECT_EQ(group.Byte(), 0);
    EXPECT_EQ(group.Word(), 1); // planes and bits, taken from the image where the file has 0
    EXPECT_EQ(group.Word(), 4);
    DWORD bytes = group.Dword();
    WORD iconId = group.Word();
    EXPECT_EQ(group.At(), group.Size()); // 14-byte entries, packed
    Fields image(MAKEINTRESOURCEA(iconId), RT_ICON);
    EXPECT_EQ(image.Size(), bytes);
    EXPECT_EQ(image.Dword(), 40u);
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(220)), nullptr);
}

TEST(ModuleResources, ManifestRawDataAndStrings) {
    Fields manifest(MAKEINTRESOURCEA(1), RT_MANIFEST);
    std::string expected = w32test::ReadHostFile(W32_SAMPLE_DIR "/sample.manifest");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(manifest.Data()), manifest.Size()),
              expected);
    EXPECT_NE(FindResourceA(nullptr, "notes", RT_RCDATA), nullptr); // names ignore letter case
    EXPECT_NE(FindResourceA(nullptr, "#200", RT_DIALOG), nullptr);

    char text[32];
    EXPECT_EQ(LoadStringA(nullptr, 33, text, sizeof text), 5);
    EXPECT_STREQ(text, "Hello");
    EXPECT_EQ(LoadStringA(nullptr, 47, text, sizeof text), 9);
    EXPECT_STREQ(text, "Other\tTab");
    EXPECT_EQ(LoadStringA(nullptr, 47, text, 4), 3); // cut to the buffer
    EXPECT_STREQ(text, "Oth");
    EXPECT_EQ(LoadStringA(nullptr, 34, text, sizeof text), 0);
}

TEST(ModuleResources, MissingResourcesSayWhatIsMissing) {
    w32test::TestMachine machine;
    struct Case {
        HMODULE module;
        LPCSTR name, type;
        DWORD error;
    } cases[] = {
        {nullptr, MAKEINTRESOURCEA(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, MAKEINTRESOURCEA(200), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {GetModuleHandleA("KERNEL32.DLL"), MAKEINTRESOURCEA(200), RT_DIALOG,
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_NE(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(200), RT_DIALOG), nullptr);
}

} // namespace
