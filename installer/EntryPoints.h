// Functions of a system library found by name at run time, as typed function pointers.
#pragma once

#include <windows.h>

// Points slot at the library's export of that name; false, with the slot null, when the library
// lacks it.
template <class Function>
bool ResolveEntryPoint(HMODULE library, const char* name, Function* slot) {
    *slot = reinterpret_cast<Function>(GetProcAddress(library, name));
    return *slot != nullptr;
}
