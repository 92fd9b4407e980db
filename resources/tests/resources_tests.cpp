// The programs' resources as the build carries them: the startup window's template and picture,
// and the launchers' manifest and icon.
#include "resourcefields.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

using Fields = w32test::ResourceFields;

struct Control {
    int id;
    WORD classOrdinal;
    bool titleIsOrdinal;
    const char* text;
    DWORD style;
    short x, y, cx, cy;
};

const DWORD kChild = WS_CHILD | WS_VISIBLE;
const Control kStartupControls[] = {
    {IDCANCEL, 0x80, false, "&Cancel", kChild | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 274, 197,
     50, 14},
    {0xFFFF, 0x82, false, "", kChild | SS_ETCHEDHORZ, 0, 185, 335, 1},
    {1001, 0x82, true, nullptr, kChild | SS_BITMAP | SS_CENTERIMAGE, 0, 0, 110, 185},
    {1022, 0x82, false, "", kChild | SS_LEFT | WS_GROUP, 110, 0, 223, 185},
    {1015, 0x82, false, "Starting Vornat server. This may take several minutes. Please wait...",
     kChild | SS_LEFT | WS_GROUP, 126, 62, 199, 33},
    {1025, 0x82, false, "Starting servers", kChild | SS_LEFT | WS_GROUP, 126, 11, 164, 10},
    {1031, 0x81, false, "",
     kChild | ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 126, 118, 197, 60},
    {1032, 0x82, false, "Server log:", WS_CHILD | SS_LEFT | WS_GROUP, 126, 107, 35, 8},
};

TEST(Resources, StartupDialogTemplateIsTheOneTheWindowNeeds) {
    Fields f(MAKEINTRESOURCEA(106), RT_DIALOG);
    EXPECT_EQ(f.Dword(),
              DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT));
    EXPECT_EQ(f.Dword(), 0u);
    EXPECT_EQ(f.Word(), 8);
    EXPECT_EQ(f.Word(), 0);
    EXPECT_EQ(f.Word(), 0);
    EXPECT_EQ(f.Word(), 334);
    EXPECT_EQ(f.Word(), 218);
    EXPECT_EQ(f.Word(), 0); // menu
    EXPECT_EQ(f.Word(), 0); // class
    EXPECT_EQ(f.Text(), "Vornat Startup");
    EXPECT_EQ(f.Word(), 8);
    EXPECT_EQ(f.Text(), "MS Sans Serif");
    for (const auto& c : kStartupControls) {
        SCOPED_TRACE(c.id);
        f.Align();
        EXPECT_EQ(f.Dword(), c.style);
        EXPECT_EQ(f.Dword(), 0u);
        EXPECT_EQ(short(f.Word()), c.x);
        EXPECT_EQ(short(f.Word()), c.y);
        EXPECT_EQ(short(f.Word()), c.cx);
        EXPECT_EQ(short(f.Word()), c.cy);
        EXPECT_EQ(f.Word(), c.id);
        EXPECT_EQ(f.Word(), 0xFFFF);
        EXPECT_EQ(f.Word(), c.classOrdinal);
        if (c.titleIsOrdinal) {
            EXPECT_EQ(f.Word(), 0xFFFF);
            EXPECT_EQ(f.Word(), 110); // the picture
        } else {
            EXPECT_EQ(f.Text(), c.text);
        }
        EXPECT_EQ(f.Word(), 0);
    }
    EXPECT_EQ(f.At(), f.Size());
}

TEST(Resources, StartupPictureIs165By301With8BitsPerPixel) {
    Fields f(MAKEINTRESOURCEA(110), RT_BITMAP);
    EXPECT_EQ(f.Dword(), 40u); // BITMAPINFOHEADER
    EXPECT_EQ(f.Dword(), 165u);
    EXPECT_EQ(f.Dword(), 301u);
    EXPECT_EQ(f.Word(), 1);
    EXPECT_EQ(f.Word(), 8);
    EXPECT_EQ(f.Dword(), DWORD(BI_RGB));
    const size_t rowBytes = 168; // 165 rounded up to whole DWORDs
    EXPECT_EQ(f.Size(), 40 + 256 * 4 + rowBytes * 301);
}

TEST(Resources, StartupDialogCreatesFromTheTemplate) {
    w32test::TestMachine machine;
    HWND dialog =
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(106), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    char caption[64];
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Vornat Startup");
    EXPECT_TRUE(IsWindowVisible(dialog));
    for (const auto& c : kStartupControls) {
        if (c.id == 0xFFFF)
            continue;
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(IsWindowVisible(control) != 0, (c.style & WS_VISIBLE) != 0) << c.id;
        EXPECT_EQ(IsWindowEnabled(control) != 0, (c.style & WS_DISABLED) == 0) << c.id;
    }
    BITMAP bm{};
    HGDIOBJ picture =
        reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(dialog, 1001, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_EQ(GetObjectA(picture, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 165);
    EXPECT_EQ(bm.bmHeight, 301);
    DestroyWindow(dialog);
}

TEST(Resources, LauncherManifestNamesTheCommonControlsAndTheIconGroupLoads) {
    Fields manifest(MAKEINTRESOURCEA(1), RT_MANIFEST);
    std::string text = manifest.Bytes();
    for (const char* part : {"name=\"UlmanorSoftware.Vornat.Launcher\"", "version=\"1.0.0.0\"",
                             "processorArchitecture=\"X86\"", "type=\"win32\"",
                             "<description>Installation utility</description>",
                             "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                             "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    Fields group(MAKEINTRESOURCEA(100), RT_GROUP_ICON);
    EXPECT_EQ(group.Word(), 0);
    EXPECT_EQ(group.Word(), 1);
    EXPECT_EQ(group.Word(), 2); // 32 and 16 pixels
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100)), nullptr);
}

} // namespace
