// Static controls: texts, frames and lines, and pictures set from resources or STM_SETIMAGE.
#include "window.h"

using namespace user32;

namespace user32 {

LRESULT StaticProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON: {
        std::lock_guard<std::mutex> guard(WindowLock());
        HANDLE previous = w->image;
        w->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
        w->imageName = w->image ? "handle" : "";
        MarkChangedLocked(*w);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        std::lock_guard<std::mutex> guard(WindowLock());
        return reinterpret_cast<LRESULT>(w->image);
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace user32
