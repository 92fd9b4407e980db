// GetStockObject, CreateSolidBrush, SelectObject, DeleteObject, GetObjectA and GetObjectType.
#include "gdiobjects.h"

#include <cstring>

using namespace gdi;

extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
    return Stock(i);
}

extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<Brush>();
    brush->color = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(Insert(brush));
}

extern "C" HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    auto dc = LookupAs<DeviceContext>(hdc);
    auto object = Lookup(h);
    if (!dc || !object)
        return nullptr;
    std::lock_guard<std::mutex> guard(ObjectLock());
    HGDIOBJ* slot = nullptr;
    switch (object->Type()) {
    case OBJ_FONT:
        slot = &dc->font;
        break;
    case OBJ_BRUSH:
        slot = &dc->brush;
        break;
    case OBJ_PEN:
        slot = &dc->pen;
        break;
    case OBJ_BITMAP:
        slot = &dc->bitmap;
        break;
    default:
        return nullptr;
    }
    HGDIOBJ previous = *slot;
    *slot = h;
    return previous;
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    auto object = Lookup(ho);
    if (!object || object->Type() == OBJ_DC || object->Type() == 0)
        return FALSE; // device contexts and icons have their own release calls
    Remove(ho);
    return TRUE;
}

extern "C" DWORD WINAPI GetObjectType(HGDIOBJ h) {
    auto object = Lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->Type();
}

namespace {

int CopyOut(const void* value, int size, int c, LPVOID pv) {
    if (!pv)
        return size;
    int n = c < size ? c : size;
    if (n <= 0)
        return 0;
    std::memcpy(pv, value, static_cast<size_t>(n));
    return n;
}

} // namespace

extern "C" int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    auto object = Lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (auto font = std::dynamic_pointer_cast<Font>(object))
        return CopyOut(&font->logFont, sizeof(LOGFONTA), c, pv);
    if (auto brush = std::dynamic_pointer_cast<Brush>(object)) {
        LOGBRUSH lb{brush->style, brush->color, 0};
        return CopyOut(&lb, sizeof lb, c, pv);
    }
    if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) {
        BITMAP bm{};
        bm.bmWidth = bitmap->width;
        bm.bmHeight = bitmap->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = bitmap->bitsPerPixel;
        bm.bmWidthBytes = ((bitmap->width * bitmap->bitsPerPixel + 15) / 16) * 2;
        return CopyOut(&bm, sizeof bm, c, pv);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}
