// The system DLLs that this platform provides itself, and their export tables.
//
// A built-in DLL is found by its base name without regard to case, with or
// without ".DLL" and whatever directory is put in front of it. Its HMODULE is
// the address of its row in the registry, so that it can never be mistaken for
// a host shared object or the main program. Each DLL folder's exports.cpp lists
// the functions of that DLL which the product looks up with GetProcAddress; a
// name missing from a table gives ERROR_PROC_NOT_FOUND, as a machine lacking
// the export would. Built-in DLLs are part of the process image: GetModuleHandleA
// finds them without a LoadLibraryA, and FreeLibrary never unloads them. A DLL
// or an export that machine.conf marks "missing" is not found at all.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace k32 {

struct Export {
    const char* name;
    FARPROC address;
};
using ExportTable = std::vector<Export>;

// Through the generic function type, which may stand for any function.
#define W32_EXPORT_ADDRESS(function)                                                               \
    reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(function))
#define W32_EXPORT(function)                                                                       \
    ::k32::Export {                                                                                \
#function, W32_EXPORT_ADDRESS(&function)                                                   \
    }

// The export tables, one per built-in DLL (defined in the DLL folders' exports.cpp).
const ExportTable& Kernel32Exports();
const ExportTable& PsapiExports();
const ExportTable& VdmdbgExports();
const ExportTable& Advapi32Exports();
const ExportTable& Secur32Exports();
const ExportTable& SecurityExports();
const ExportTable& User32Exports();
const ExportTable& Gdi32Exports();
const ExportTable& Shell32Exports();
const ExportTable& Wsock32Exports();
const ExportTable& Ws2_32Exports();

struct BuiltinDll {
    const char* name; // upper case, with ".DLL"
    const ExportTable& (*exports)();
};

// The canonical form of a module name: its base name in upper case, with
// ".DLL" appended when it has no extension ("c:\\x\\Shell32" -> "SHELL32.DLL").
std::string CanonicalModuleName(const std::string& name);

// The built-in DLL of that name, or null.
const BuiltinDll* FindBuiltin(const std::string& name);

// The built-in DLL behind a module handle, or null.
const BuiltinDll* BuiltinFromHandle(HMODULE module);
HMODULE BuiltinHandle(const BuiltinDll& dll);

// The export of that name, or null; true ordinals are never found.
FARPROC FindExport(const BuiltinDll& dll, LPCSTR name);

} // namespace k32
