// FindResourceA, LoadResource, LockResource and SizeofResource over the modules' resource tables.
#include "moduletable.h"

using w32rc::LookupResult;
using w32rc::ResourceEntry;

namespace {

HRSRC Find(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResourceEntry* entry = nullptr;
    switch (w32rc::FindModuleResource(module, type, name, language, &entry)) {
    case LookupResult::Found:
        return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
    case LookupResult::NoResources:
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        break;
    case LookupResult::NoType:
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        break;
    case LookupResult::NoName:
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        break;
    }
    return nullptr;
}

const ResourceEntry* EntryOf(HRSRC info) {
    return reinterpret_cast<const ResourceEntry*>(info);
}

} // namespace

extern "C" HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return Find(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

extern "C" HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                        WORD wLanguage) {
    return Find(hModule, lpType, lpName, wLanguage);
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The data lies in the module's image and stays there while it is loaded.
    return const_cast<unsigned char*>(EntryOf(hResInfo)->data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

extern "C" DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return EntryOf(hResInfo)->size;
}

extern "C" BOOL WINAPI FreeResource(HGLOBAL hResData) {
    return FALSE;
}
