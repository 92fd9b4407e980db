// Pictures and strings from a module's resources: LoadBitmapA, LoadIconA and LoadStringA.
#include "../gdi32/gdiobjects.h"
#include "../rc/codepage.h"

#include <cstring>

namespace {

const unsigned char* FindData(HINSTANCE instance, LPCSTR name, LPCSTR type, DWORD* size) {
    HRSRC found = FindResourceA(instance, name, type);
    if (!found)
        return nullptr;
    *size = SizeofResource(instance, found);
    return static_cast<const unsigned char*>(LockResource(LoadResource(instance, found)));
}

LONG Long(const unsigned char* p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return v;
}

WORD Word(const unsigned char* p) {
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

// A device-dependent bitmap of the display's depth, of the resource's size.
extern "C" HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    DWORD size = 0;
    const unsigned char* dib = FindData(hInstance, lpBitmapName, RT_BITMAP, &size);
    if (!dib)
        return nullptr;
    if (size < 16) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    auto bitmap = std::make_shared<gdi::Bitmap>();
    if (Long(dib) == 12) { // the old BITMAPCOREHEADER
        bitmap->width = Word(dib + 4);
        bitmap->height = Word(dib + 6);
    } else {
        bitmap->width = Long(dib + 4);
        LONG h = Long(dib + 8);
        bitmap->height = h < 0 ? -h : h;
    }
    bitmap->bitsPerPixel = 32;
    return static_cast<HBITMAP>(gdi::Insert(bitmap));
}

// The first image of an icon group (the system's icons when no module is given).
extern "C" HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    auto icon = std::make_shared<gdi::Icon>();
    icon->stock = !hInstance;
    if (!hInstance) {
        ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpIconName);
        if (!IS_INTRESOURCE(lpIconName) || id < 32512 || id > 32517) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        icon->systemId = static_cast<int>(id);
        icon->width = icon->height = 32;
        icon->bitsPerPixel = 32;
        return static_cast<HICON>(gdi::Insert(icon));
    }
    DWORD size = 0;
    const unsigned char* group = FindData(hInstance, lpIconName, RT_GROUP_ICON, &size);
    if (!group)
        return nullptr;
    if (size < 6 + 14 || Word(group + 4) == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const unsigned char* entry = group + 6;
    icon->width = entry[0] ? entry[0] : 256;
    icon->height = entry[1] ? entry[1] : 256;
    icon->bitsPerPixel = Word(entry + 6);
    DWORD imageSize = 0;
    if (!FindData(hInstance, MAKEINTRESOURCEA(Word(entry + 12)), RT_ICON, &imageSize))
        return nullptr;
    return static_cast<HICON>(gdi::Insert(icon));
}

extern "C" BOOL WINAPI DestroyIcon(HICON hIcon) {
    auto icon = gdi::LookupAs<gdi::Icon>(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    gdi::Remove(hIcon);
    return TRUE;
}

// Strings lie in blocks of 16: block n + 1 holds ids 16n to 16n + 15, each a counted text.
extern "C" int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = 0;
    DWORD size = 0;
    const unsigned char* block =
        FindData(hInstance, MAKEINTRESOURCEA((uID >> 4) + 1), RT_STRING, &size);
    if (!block)
        return 0;
    size_t at = 0;
    for (UINT i = 0; i < (uID & 15) && at + 2 <= size; ++i)
        at += 2 + 2u * Word(block + at);
    if (at + 2 > size || Word(block + at) == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    WORD length = Word(block + at);
    std::u16string units(length, 0);
    std::memcpy(&units[0], block + at + 2, 2u * length);
    std::string text = w32rc::Utf16ToAnsi(units.data(), units.size());
    size_t n = text.size() < static_cast<size_t>(cchBufferMax - 1) ? text.size() : cchBufferMax - 1;
    std::memcpy(lpBuffer, text.data(), n);
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}
