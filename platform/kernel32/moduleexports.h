// The exports of a host shared object that the build made from a module definition file.
//
// A DLL states its exports in a .def file: names, each with an optional ordinal. For a host
// shared object the build (cmake/ModuleDefinition.cmake) turns that file into two things: a
// linker version script that keeps exactly the listed names visible, with the entry point
// DllMain and the table below, so that GetProcAddress finds no other function of the object by
// name, as Windows finds none; and a source compiled into the object that defines the table of
// its ordinals, which GetProcAddress reads for a lookup by ordinal.
#pragma once

#include <cstdint>

namespace k32 {

// One export with an ordinal; the table ends with a row whose name is null.
struct OrdinalExport {
    uint16_t ordinal;
    const char* name;
};

} // namespace k32

// The name under which an object defines its table (extern "C", an array of OrdinalExport).
#define W32_ORDINAL_TABLE "w32_ordinal_exports"
// The name of an object's entry point, called with DLL_PROCESS_ATTACH and DLL_PROCESS_DETACH.
#define W32_ENTRY_POINT "DllMain"
