// LoadLibraryA, GetProcAddress, FreeLibrary, GetModuleHandleA and GetModuleFileNameA.
#include "modules.h"

#include "builtin.h"

#include "../host/machine.h"
#include "../host/paths.h"

#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace k32 {
namespace {

// A host object the process has loaded, or the main program (pinned: never unloaded; its path
// is MainProgramPath, its name left empty).
struct LoadedModule {
    void* handle = nullptr;
    std::string name; // canonical base name as it was asked for
    std::string hostPath;
    unsigned references = 0;
    bool pinned = false;
};

std::mutex tableLock;

std::map<HMODULE, LoadedModule>& Table() {
    static std::map<HMODULE, LoadedModule> table;
    return table;
}

// Looked up when first asked for, not by the GetModuleHandleA(NULL) of every GUI program's
// start: a process's first lookup below /proc costs it tens of microseconds.
const std::string& MainProgramPath() {
    static const std::string program = [] {
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }();
    return program;
}

const std::string& HostPathOf(const LoadedModule& m) {
    return m.pinned ? MainProgramPath() : m.hostPath;
}

HMODULE MainModule() {
    static const HMODULE main = [] {
        LoadedModule m;
        m.handle = dlopen(nullptr, RTLD_NOW);
        m.pinned = true;
        HMODULE h = static_cast<HMODULE>(m.handle);
        std::lock_guard<std::mutex> guard(tableLock);
        Table()[h] = m;
        return h;
    }();
    return main;
}

// The loaded module behind a handle; the table lock must be held.
LoadedModule* FindLoaded(HMODULE module) {
    auto it = Table().find(module);
    return it == Table().end() ? nullptr : &it->second;
}

const BuiltinDll* PresentBuiltin(const std::string& name) {
    const BuiltinDll* dll = FindBuiltin(name);
    return dll && !host::MachineLacks(dll->name) ? dll : nullptr;
}

// *first tells whether this load brought the object into the process.
HMODULE AddReference(const HostObject& object, const std::string& name, bool* first) {
    HMODULE h = static_cast<HMODULE>(object.handle);
    std::unique_lock<std::mutex> guard(tableLock);
    *first = false;
    if (LoadedModule* loaded = FindLoaded(h)) {
        // The host counted this load too; our count is the one that decides.
        if (!loaded->pinned)
            ++loaded->references;
        guard.unlock();
        dlclose(object.handle);
        return h;
    }
    LoadedModule& m = Table()[h];
    m.handle = object.handle;
    m.name = CanonicalModuleName(name);
    m.hostPath = object.path;
    m.references = 1;
    *first = true;
    return h;
}

// A DLL whose entry point refused the attach is told that it goes, and goes, as on Windows.
void UnloadRefused(HMODULE module, void* handle) {
    CallHostEntryPoint(handle, DLL_PROCESS_DETACH);
    {
        std::lock_guard<std::mutex> guard(tableLock);
        Table().erase(module);
    }
    dlclose(handle);
}

DWORD CopyModulePath(const std::string& path, LPSTR buffer, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

std::string BuiltinFilePath(const BuiltinDll& dll) {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    std::string path = std::string(system, n < sizeof system ? n : 0) + "\\";
    for (const char* p = dll.name; *p; ++p)
        path += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return path;
}

} // namespace

} // namespace k32

using namespace k32;

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (FindBuiltin(name)) {
        if (const BuiltinDll* dll = PresentBuiltin(name))
            return BuiltinHandle(*dll);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    MainModule();
    HostObject object;
    DWORD error = ERROR_MOD_NOT_FOUND;
    if (!*name || !OpenHostObject(name, &object, &error)) {
        SetLastError(error);
        return nullptr;
    }
    bool first = false;
    HMODULE module = AddReference(object, name, &first);
    // The entry point runs outside the table's lock, so that it may call the module functions.
    if (first && !CallHostEntryPoint(object.handle, DLL_PROCESS_ATTACH)) {
        UnloadRefused(module, object.handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module;
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
    if (BuiltinFromHandle(module))
        return TRUE; // built-in DLLs are part of the process image
    MainModule();
    void* unload = nullptr;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        LoadedModule* m = FindLoaded(module);
        if (!m) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        if (!m->pinned && --m->references == 0) {
            unload = m->handle;
            Table().erase(module);
        }
    }
    if (unload) {
        CallHostEntryPoint(unload, DLL_PROCESS_DETACH);
        dlclose(unload);
    }
    return TRUE;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (const BuiltinDll* dll = BuiltinFromHandle(module)) {
        FARPROC found = nullptr;
        if (IS_INTRESOURCE(name) || !host::MachineLacks(dll->name, name))
            found = FindExport(*dll, name);
        if (!found)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return found;
    }
    HMODULE main = MainModule();
    if (!module)
        module = main;
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        if (LoadedModule* m = FindLoaded(module))
            handle = m->handle;
    }
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = IS_INTRESOURCE(name)
                       ? HostObjectOrdinal(handle, LOWORD(reinterpret_cast<ULONG_PTR>(name)))
                       : dlsym(handle, name);
    if (!symbol)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name)
        return MainModule();
    if (const BuiltinDll* dll = PresentBuiltin(name))
        return BuiltinHandle(*dll);
    if (!FindBuiltin(name)) {
        const std::string canonical = CanonicalModuleName(name);
        MainModule();
        std::lock_guard<std::mutex> guard(tableLock);
        for (const auto& [handle, m] : Table()) {
            if ((!m.pinned && m.name == canonical) ||
                CanonicalModuleName(HostPathOf(m)) == canonical)
                return handle;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (const BuiltinDll* dll = BuiltinFromHandle(module))
        return CopyModulePath(BuiltinFilePath(*dll), buffer, size);
    std::string hostPath;
    {
        HMODULE which = module ? module : MainModule();
        std::lock_guard<std::mutex> guard(tableLock);
        if (LoadedModule* m = FindLoaded(which))
            hostPath = HostPathOf(*m);
    }
    if (hostPath.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return CopyModulePath(host::ToWindowsPath(hostPath), buffer, size);
}
