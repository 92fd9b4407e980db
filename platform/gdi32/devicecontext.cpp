// Colours and modes of device contexts, memory contexts, and the display's capabilities.
#include "gdiobjects.h"

using namespace gdi;

namespace {

// Sets one field of a context and answers its previous value, or `failed` for a bad handle.
template <class T, class F> T Exchange(HDC hdc, T failed, F field, T value) {
    auto dc = LookupAs<DeviceContext>(hdc);
    if (!dc)
        return failed;
    std::lock_guard<std::mutex> guard(ObjectLock());
    T& slot = field(*dc);
    T previous = slot;
    slot = value;
    return previous;
}

template <class T, class F> T Read(HDC hdc, T failed, F field) {
    auto dc = LookupAs<DeviceContext>(hdc);
    if (!dc)
        return failed;
    std::lock_guard<std::mutex> guard(ObjectLock());
    return field(*dc);
}

} // namespace

extern "C" COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    return Exchange<COLORREF>(
        hdc, CLR_INVALID, [](DeviceContext& d) -> COLORREF& { return d.bkColor; },
        color & 0x00FFFFFF);
}

extern "C" COLORREF WINAPI GetBkColor(HDC hdc) {
    return Read<COLORREF>(hdc, CLR_INVALID, [](DeviceContext& d) { return d.bkColor; });
}

extern "C" COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    return Exchange<COLORREF>(
        hdc, CLR_INVALID, [](DeviceContext& d) -> COLORREF& { return d.textColor; },
        color & 0x00FFFFFF);
}

extern "C" COLORREF WINAPI GetTextColor(HDC hdc) {
    return Read<COLORREF>(hdc, CLR_INVALID, [](DeviceContext& d) { return d.textColor; });
}

extern "C" int WINAPI SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Exchange<int>(
        hdc, 0, [](DeviceContext& d) -> int& { return d.bkMode; }, mode);
}

extern "C" int WINAPI GetBkMode(HDC hdc) {
    return Read<int>(hdc, 0, [](DeviceContext& d) { return d.bkMode; });
}

extern "C" HDC WINAPI CreateCompatibleDC(HDC hdc) {
    return CreateWindowDC(nullptr);
}

extern "C" BOOL WINAPI DeleteDC(HDC hdc) {
    auto dc = LookupAs<DeviceContext>(hdc);
    if (!dc || dc->window)
        return FALSE; // a window's context goes back with ReleaseDC
    return Remove(hdc);
}

// The one display: 1024 by 768 pixels at 96 dots per inch, 32 bits per pixel.
extern "C" int WINAPI GetDeviceCaps(HDC hdc, int index) {
    if (!LookupAs<DeviceContext>(hdc))
        return 0;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        return 271;
    case VERTSIZE:
        return 203;
    case HORZRES:
        return 1024;
    case VERTRES:
        return 768;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case LOGPIXELSX:
        return 96;
    case LOGPIXELSY:
        return 96;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}
