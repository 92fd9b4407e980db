// The table of GDI objects and the stock objects.
#include "gdiobjects.h"

#include <cstring>
#include <map>
#include <mutex>

namespace gdi {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::mutex& FieldLock() {
    static std::mutex lock;
    return lock;
}

// Handles are multiples of 4 in a range of their own, apart from kernel handles and windows.
std::map<HGDIOBJ, std::shared_ptr<GdiObject>>& Table() {
    static auto* table = new std::map<HGDIOBJ, std::shared_ptr<GdiObject>>;
    return *table;
}

uintptr_t& NextHandle() {
    static uintptr_t next = 0x04000000;
    return next;
}

HGDIOBJ InsertLocked(std::shared_ptr<GdiObject> object) {
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(NextHandle());
    NextHandle() += 4;
    Table()[h] = std::move(object);
    return h;
}

std::shared_ptr<GdiObject> MakeStock(int index) {
    auto brush = [](COLORREF c, UINT style = BS_SOLID) {
        auto b = std::make_shared<Brush>();
        b->color = c;
        b->style = style;
        return b;
    };
    auto pen = [](COLORREF c, bool null = false) {
        auto p = std::make_shared<Pen>();
        p->color = c;
        p->null = null;
        return p;
    };
    auto font = [](const char* face, LONG height, BYTE pitch) {
        auto f = std::make_shared<Font>();
        f->logFont.lfHeight = height;
        f->logFont.lfWeight = FW_NORMAL;
        f->logFont.lfPitchAndFamily = pitch;
        std::strncpy(f->logFont.lfFaceName, face, LF_FACESIZE - 1);
        return f;
    };
    switch (index) {
    case WHITE_BRUSH:
        return brush(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return brush(RGB(192, 192, 192));
    case GRAY_BRUSH:
        return brush(RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return brush(RGB(64, 64, 64));
    case BLACK_BRUSH:
        return brush(RGB(0, 0, 0));
    case NULL_BRUSH:
        return brush(0, BS_NULL);
    case WHITE_PEN:
        return pen(RGB(255, 255, 255));
    case BLACK_PEN:
        return pen(RGB(0, 0, 0));
    case NULL_PEN:
        return pen(0, true);
    case OEM_FIXED_FONT:
        return font("Terminal", 12, FIXED_PITCH | FF_MODERN);
    case ANSI_FIXED_FONT:
        return font("Courier", 13, FIXED_PITCH | FF_MODERN);
    case ANSI_VAR_FONT:
        return font("MS Sans Serif", 13, VARIABLE_PITCH | FF_SWISS);
    case SYSTEM_FONT:
        return font("System", 16, VARIABLE_PITCH | FF_SWISS);
    case DEVICE_DEFAULT_FONT:
        return font("System", 16, VARIABLE_PITCH | FF_SWISS);
    case SYSTEM_FIXED_FONT:
        return font("Fixedsys", 15, FIXED_PITCH | FF_MODERN);
    case DEFAULT_GUI_FONT:
        return font("MS Shell Dlg", -11, VARIABLE_PITCH | FF_SWISS);
    case DC_BRUSH:
        return brush(RGB(255, 255, 255));
    case DC_PEN:
        return pen(RGB(0, 0, 0));
    default:
        return nullptr;
    }
}

const int kStockCount = DC_PEN + 1;

HGDIOBJ* StockHandles() {
    static HGDIOBJ* handles = [] {
        static HGDIOBJ h[kStockCount] = {};
        std::lock_guard<std::mutex> guard(Lock());
        for (int i = 0; i < kStockCount; ++i)
            if (auto object = MakeStock(i)) {
                object->stock = true;
                h[i] = InsertLocked(object);
            }
        return h;
    }();
    return handles;
}

} // namespace

std::mutex& ObjectLock() {
    return FieldLock();
}

HGDIOBJ Insert(std::shared_ptr<GdiObject> object) {
    StockHandles();
    std::lock_guard<std::mutex> guard(Lock());
    return InsertLocked(std::move(object));
}

std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
    StockHandles();
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Table().find(handle);
    return it == Table().end() ? nullptr : it->second;
}

bool Remove(HGDIOBJ handle) {
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Table().find(handle);
    if (it == Table().end())
        return false;
    if (!it->second->stock)
        Table().erase(it);
    return true;
}

HGDIOBJ Stock(int index) {
    return index >= 0 && index < kStockCount ? StockHandles()[index] : nullptr;
}

HDC CreateWindowDC(HWND window) {
    auto dc = std::make_shared<DeviceContext>();
    dc->window = window;
    dc->font = Stock(SYSTEM_FONT);
    dc->brush = Stock(WHITE_BRUSH);
    dc->pen = Stock(BLACK_PEN);
    return static_cast<HDC>(Insert(dc));
}

bool ReleaseWindowDC(HWND window, HDC dc) {
    auto context = LookupAs<DeviceContext>(dc);
    if (!context || context->window != window)
        return false;
    return Remove(dc);
}

bool ReadDc(HDC dc, DcState* state) {
    auto context = LookupAs<DeviceContext>(dc);
    if (!context)
        return false;
    std::lock_guard<std::mutex> guard(FieldLock());
    *state = {context->bkColor, context->textColor, context->bkMode, context->font};
    return true;
}

bool DescribeBrush(HBRUSH brush, BrushColor* out) {
    auto b = LookupAs<Brush>(brush);
    if (!b)
        return false;
    out->isNull = b->style == BS_NULL;
    out->color = b->color;
    out->stockIndex = -1;
    for (int i = 0; i < kStockCount; ++i)
        if (StockHandles()[i] == brush)
            out->stockIndex = i;
    return true;
}

bool DescribeFont(HFONT font, LOGFONTA* out) {
    auto f = LookupAs<Font>(font);
    if (!f)
        return false;
    *out = f->logFont;
    return true;
}

} // namespace gdi
