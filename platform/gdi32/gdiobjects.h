// GDI objects of the process: fonts, brushes, pens, bitmaps, icons and device contexts.
//
// Nothing is drawn: each object keeps the values it was made with, and a device
// context keeps the colours, mode and objects selected into it, so that the
// window code can record what a dialog procedure chose while a control was
// painted. Stock objects exist from the start and cannot be deleted.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gdi {

struct GdiObject {
    virtual ~GdiObject() = default;
    virtual DWORD Type() const = 0; // OBJ_FONT, OBJ_BRUSH, ...
    bool stock = false;
};

struct Font : GdiObject {
    DWORD Type() const override { return OBJ_FONT; }
    LOGFONTA logFont{};
};

struct Brush : GdiObject {
    DWORD Type() const override { return OBJ_BRUSH; }
    UINT style = BS_SOLID;
    COLORREF color = 0;
};

struct Pen : GdiObject {
    DWORD Type() const override { return OBJ_PEN; }
    COLORREF color = 0;
    bool null = false;
};

struct Bitmap : GdiObject {
    DWORD Type() const override { return OBJ_BITMAP; }
    LONG width = 0, height = 0;
    WORD bitsPerPixel = 32;
};

// Icons are user32's, but live in the same table so that one handle space serves both.
struct Icon : GdiObject {
    DWORD Type() const override { return 0; }
    LONG width = 0, height = 0;
    WORD bitsPerPixel = 0;
    int systemId = 0; // IDI_* for the system's icons
};

struct DeviceContext : GdiObject {
    DWORD Type() const override { return OBJ_DC; }
    HWND window = nullptr; // GetDC's window, or none for a memory context
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    HGDIOBJ font = nullptr, brush = nullptr, pen = nullptr, bitmap = nullptr;
};

// Guards the fields of device contexts, which other threads read while their owner sets them.
std::mutex& ObjectLock();

HGDIOBJ Insert(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle);
template <class T> std::shared_ptr<T> LookupAs(HGDIOBJ handle) {
    return std::dynamic_pointer_cast<T>(Lookup(handle));
}
// Removes a non-stock object; false when the handle names none.
bool Remove(HGDIOBJ handle);

// The stock object of a GetStockObject index, or NULL.
HGDIOBJ Stock(int index);

// A device context for a window (GetDC and painting); released with ReleaseWindowDC.
HDC CreateWindowDC(HWND window);
bool ReleaseWindowDC(HWND window, HDC dc);

// What a device context holds now, read under the table's lock.
struct DcState {
    COLORREF bkColor, textColor;
    int bkMode;
    HGDIOBJ font;
};
bool ReadDc(HDC dc, DcState* state);

// A brush as a colour: false for a handle that is no brush. A null brush has none.
struct BrushColor {
    bool isNull = false;
    COLORREF color = 0;
    int stockIndex = -1;
};
bool DescribeBrush(HBRUSH brush, BrushColor* out);

// A font's logical description; false for a handle that is no font.
bool DescribeFont(HFONT font, LOGFONTA* out);

} // namespace gdi
