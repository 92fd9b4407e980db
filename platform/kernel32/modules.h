// The modules of the process: the main program, the built-in system DLLs and
// the host shared objects that LoadLibraryA has loaded.
//
// A name that is not a built-in DLL is a host shared object: a Windows path
// ("C:\jre\bin\client\jvm.dll") is mapped to its host path, a host path or a
// bare name ("libm.so.6") goes to the host's loader as it is (a bare name is
// searched for as the host searches for libraries). When a name ending in
// ".dll" is not found, the same name with ".so" in its place, then
// "lib<name>.so" in the same directory, are tried, so that a machine can hold a
// host library where a Windows program expects its DLL. Objects are opened
// with all symbols bound at once and kept local to themselves.
//
// The HMODULE of a host object, and of the main program, is the host loader's
// handle of it (its link map), so that the resources a module registers when
// it loads are found by the handle LoadLibraryA gives out.
//
// An object built as a DLL (a module definition file, moduleexports.h) has its entry point
// called as Windows calls a DLL's, with that handle as the instance, and gives its exports by
// ordinal too.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace k32 {

struct HostObject {
    void* handle = nullptr; // from the host's loader
    std::string path;       // host path of the object as loaded
};

// Opens a host shared object by a module name; false with the Win32 error in
// *error (ERROR_MOD_NOT_FOUND, or ERROR_BAD_EXE_FORMAT for a file that is no
// shared object).
bool OpenHostObject(const std::string& name, HostObject* object, DWORD* error);

// The host paths tried for a module name, in order.
std::vector<std::string> HostObjectCandidates(const std::string& name);

// Calls the object's entry point, DllMain, as Windows calls a DLL's: with DLL_PROCESS_ATTACH
// once it is loaded into the process and DLL_PROCESS_DETACH before it is unloaded. Its answer;
// TRUE for an object without one.
BOOL CallHostEntryPoint(void* handle, DWORD reason);

// An export of the object by ordinal, from the table its module definition file gave it
// (moduleexports.h); null when the object has no such ordinal.
void* HostObjectOrdinal(void* handle, WORD ordinal);

} // namespace k32
