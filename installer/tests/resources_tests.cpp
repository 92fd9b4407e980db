// The library's resources: the installation's progress window (dialog 106) as its template lays
// it out, and the four pictures, each sized to its control; the built library carries them.
#include "installer_library.h"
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
    WORD classOrdinal; // 0x80 button, 0x82 static
    int bitmap;        // the picture of a bitmap control, else 0
    const char* text;
    DWORD style;
    short x, y, cx, cy;
};

const DWORD kChild = WS_CHILD | WS_VISIBLE;
const DWORD kText = kChild | SS_LEFT | WS_GROUP;
const Control kProgressControls[] = {
    {1001, 0x82, 111, nullptr, kChild | SS_BITMAP | SS_CENTERIMAGE, 0, 37, 110, 215},
    {1022, 0x82, 0, "", kText, 109, 37, 308, 215},
    {1015, 0x82, 0, "", kText, 130, 86, 199, 33},
    {1025, 0x82, 0, "Configuring components", kText, 130, 63, 164, 10},
    {1023, 0x82, 0, "", kText, 0, 0, 417, 36},
    {1002, 0x82, 115, nullptr, kChild | SS_BITMAP | SS_CENTERIMAGE, 0, 252, 417, 26},
    {1031, 0x82, 0, "Installing", kText, 18, 5, 108, 8},
    {0xFFFF, 0x82, 114, nullptr, kChild | SS_BITMAP, 118, 55, 1, 178},
    {0xFFFF, 0x82, 112, nullptr, kChild | SS_BITMAP, 0, 36, 424, 1},
    {IDCANCEL, 0x80, 0, "&Cancel", kChild | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 350, 258, 50,
     14},
};

TEST(InstallerResources, ProgressWindowTemplateIsLaidOutAsItsTableGivesIt) {
    Fields f(MAKEINTRESOURCEA(106), RT_DIALOG);
    EXPECT_EQ(f.Dword(),
              DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT));
    EXPECT_EQ(f.Dword(), 0u); // extended style
    EXPECT_EQ(f.Word(), 10);  // controls
    for (int position : {0, 0, 417, 278})
        EXPECT_EQ(f.Word(), position);
    EXPECT_EQ(f.Word(), 0); // menu
    EXPECT_EQ(f.Word(), 0); // class
    EXPECT_EQ(f.Text(), "Vornat Installation");
    EXPECT_EQ(f.Word(), 8);
    EXPECT_EQ(f.Text(), "MS Sans Serif");
    for (const auto& c : kProgressControls) {
        SCOPED_TRACE(c.id == 0xFFFF ? c.bitmap : c.id);
        f.Align();
        EXPECT_EQ(f.Dword(), c.style);
        EXPECT_EQ(f.Dword(), 0u);
        for (short position : {c.x, c.y, c.cx, c.cy})
            EXPECT_EQ(short(f.Word()), position);
        EXPECT_EQ(f.Word(), c.id);
        EXPECT_EQ(f.Word(), 0xFFFF);
        EXPECT_EQ(f.Word(), c.classOrdinal);
        if (c.bitmap) {
            EXPECT_EQ(f.Word(), 0xFFFF);
            EXPECT_EQ(f.Word(), c.bitmap);
        } else {
            EXPECT_EQ(f.Text(), c.text);
        }
        EXPECT_EQ(f.Word(), 0); // no creation data
    }
    EXPECT_EQ(f.At(), f.Size());
}

// The dialog's font is 6 by 13 pixels per 4 by 8 dialog units.
struct Picture {
    int id;
    LONG width, height;
};
const Picture kPictures[] = {{111, 165, 349}, {112, 636, 2}, {114, 2, 289}, {115, 626, 42}};

TEST(InstallerResources, PicturesAreSizedToTheirControls) {
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.id);
        Fields f(MAKEINTRESOURCEA(p.id), RT_BITMAP);
        EXPECT_EQ(f.Dword(), 40u); // BITMAPINFOHEADER
        EXPECT_EQ(LONG(f.Dword()), p.width);
        EXPECT_EQ(LONG(f.Dword()), p.height);
        EXPECT_EQ(f.Word(), 1);
        EXPECT_EQ(f.Word(), 8);
        EXPECT_EQ(f.Dword(), DWORD(BI_RGB));
        const size_t rowBytes = (size_t(p.width) + 3) & ~size_t(3);
        EXPECT_EQ(f.Size(), 40 + 256 * 4 + rowBytes * size_t(p.height));
    }
}

LONG PictureWidth(HWND dialog, int control) {
    BITMAP bm{};
    auto picture = reinterpret_cast<HGDIOBJ>(
        SendDlgItemMessageA(dialog, control, STM_GETIMAGE, IMAGE_BITMAP, 0));
    return GetObjectA(picture, sizeof bm, &bm) == int(sizeof bm) ? bm.bmWidth : 0;
}

TEST(InstallerResources, TheLibraryCarriesThemAndTheWindowCreatesFromThem) {
    w32test::TestMachine machine;
    installertest::InstallerLibrary library;
    ASSERT_NE(library.Module(), nullptr) << GetLastError();
    for (int id : {106, 111, 112, 114, 115}) {
        LPCSTR type = id == 106 ? RT_DIALOG : RT_BITMAP;
        HRSRC mine = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
        HRSRC carried = FindResourceA(library.Module(), MAKEINTRESOURCEA(id), type);
        ASSERT_TRUE(mine && carried) << id;
        ASSERT_EQ(SizeofResource(library.Module(), carried), SizeofResource(nullptr, mine)) << id;
        EXPECT_EQ(std::memcmp(LockResource(LoadResource(library.Module(), carried)),
                              LockResource(LoadResource(nullptr, mine)),
                              SizeofResource(nullptr, mine)),
                  0)
            << id;
    }
    HWND dialog = CreateDialogParamA(library.Module(), MAKEINTRESOURCEA(106), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    char caption[64] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Vornat Installation");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_EQ(PictureWidth(dialog, 1001), 165);
    EXPECT_EQ(PictureWidth(dialog, 1002), 626);
    DestroyWindow(dialog);
}

} // namespace
