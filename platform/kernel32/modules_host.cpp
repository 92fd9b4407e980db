// Finding and opening the host shared object behind a module name, and its DLL entry point
// and ordinals.
#include "modules.h"

#include "moduleexports.h"

#include "../host/files.h"
#include "../host/paths.h"

#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <link.h>

namespace k32 {
namespace {

bool IsWindowsPath(const std::string& name) {
    const bool drive =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return drive || name.find('\\') != std::string::npos;
}

bool EndsWithDll(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0;
}

// An existing file that does not start like an ELF object cannot be loaded at all.
bool IsForeignFile(const std::string& path) {
    int fd = host::Open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char magic[4] = {};
    const bool elf =
        host::Read(fd, magic, sizeof magic) == 4 && std::memcmp(magic, "\177ELF", 4) == 0;
    host::Close(fd);
    return !elf;
}

// A symbol that the object defines itself, not one of an object it depends on, which the
// host's lookup through a handle also searches.
void* OwnSymbol(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info{};
    if (!symbol || dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP))
        return nullptr;
    return holder == own ? symbol : nullptr;
}

std::string LoadedPath(void* handle, const std::string& fallback) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return fallback;
}

} // namespace

std::vector<std::string> HostObjectCandidates(const std::string& name) {
    const std::string first = IsWindowsPath(name) ? host::ToHostPath(name) : name;
    std::vector<std::string> candidates{first};
    if (EndsWithDll(first)) {
        const std::string stem = first.substr(0, first.size() - 4);
        const size_t slash = stem.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "" : stem.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
        candidates.push_back(stem + ".so");
        candidates.push_back(dir + "lib" + base + ".so");
    }
    return candidates;
}

bool OpenHostObject(const std::string& name, HostObject* object, DWORD* error) {
    *error = ERROR_MOD_NOT_FOUND;
    for (const auto& path : HostObjectCandidates(name)) {
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            object->handle = handle;
            object->path = LoadedPath(handle, path);
            return true;
        }
        if (path.find('/') != std::string::npos && IsForeignFile(path))
            *error = ERROR_BAD_EXE_FORMAT;
    }
    return false;
}

BOOL CallHostEntryPoint(void* handle, DWORD reason) {
    using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<EntryPoint>(OwnSymbol(handle, W32_ENTRY_POINT));
    return entry ? entry(static_cast<HINSTANCE>(handle), reason, nullptr) : TRUE;
}

void* HostObjectOrdinal(void* handle, WORD ordinal) {
    const auto* row = static_cast<const OrdinalExport*>(OwnSymbol(handle, W32_ORDINAL_TABLE));
    for (; row && row->name; ++row) {
        if (row->ordinal == ordinal)
            return OwnSymbol(handle, row->name);
    }
    return nullptr;
}

} // namespace k32
