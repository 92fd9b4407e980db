// The process's table of module resources, keyed by the modules' load addresses.
//
// A module handle is the host loader's handle of the module (its link map), as
// GetModuleHandleA and LoadLibraryA give it out; registration notes both that
// and the module's base address, so either finds the module, and an unknown
// handle is never dereferenced.
#include "moduletable.h"

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <vector>

namespace w32rc {
namespace {

struct Registration {
    const void* base;
    const void* linkMap;
    const ResourceEntry* entries;
    size_t count;
};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<Registration>& Registrations() {
    static auto* table = new std::vector<Registration>; // outlives every module's unregistration
    return *table;
}

// One resource type or name as the caller gives it: an ordinal, or a name.
struct Key {
    bool isOrdinal = true;
    uint16_t ordinal = 0;
    std::string name;
};

Key KeyOf(LPCSTR id) {
    Key k;
    if (IS_INTRESOURCE(id)) {
        k.ordinal = LOWORD(reinterpret_cast<ULONG_PTR>(id));
        return k;
    }
    if (id[0] == '#') {
        k.ordinal = static_cast<uint16_t>(std::strtoul(id + 1, nullptr, 10));
        return k;
    }
    k.isOrdinal = false;
    for (const char* p = id; *p; ++p)
        k.name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return k;
}

bool Matches(const Key& k, uint16_t ordinal, const char* name) {
    if (k.isOrdinal)
        return name == nullptr && ordinal == k.ordinal;
    return name != nullptr && k.name == name;
}

// A module may hold several tables (one per resource script linked into it).
std::vector<const Registration*> FindRegistrations(HMODULE module) {
    const void* key = module ? static_cast<const void*>(module) : GetModuleHandleA(nullptr);
    std::vector<const Registration*> found;
    for (const auto& r : Registrations())
        if (r.linkMap == key || r.base == key)
            found.push_back(&r);
    return found;
}

} // namespace

void RegisterModuleResources(const ResourceEntry* entries, size_t count) {
    Dl_info info{};
    void* linkMap = nullptr;
    if (!dladdr1(entries, &info, &linkMap, RTLD_DL_LINKMAP))
        return;
    std::lock_guard<std::mutex> guard(Lock());
    Registrations().push_back({info.dli_fbase, linkMap, entries, count});
}

void UnregisterModuleResources(const ResourceEntry* entries) {
    std::lock_guard<std::mutex> guard(Lock());
    auto& all = Registrations();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->entries == entries) {
            all.erase(it);
            return;
        }
}

LookupResult FindModuleResource(HMODULE module, LPCSTR type, LPCSTR name, WORD language,
                                const ResourceEntry** found) {
    Key typeKey = KeyOf(type), nameKey = KeyOf(name);
    std::lock_guard<std::mutex> guard(Lock());
    auto tables = FindRegistrations(module);
    if (tables.empty())
        return LookupResult::NoResources;
    bool typeSeen = false;
    const ResourceEntry* best = nullptr;
    for (const Registration* r : tables)
        for (size_t i = 0; i < r->count; ++i) {
            const ResourceEntry& e = r->entries[i];
            if (!Matches(typeKey, e.typeOrdinal, e.typeName))
                continue;
            typeSeen = true;
            if (Matches(nameKey, e.nameOrdinal, e.name) && (!best || e.language == language))
                best = &e;
        }
    if (!best)
        return typeSeen ? LookupResult::NoName : LookupResult::NoType;
    *found = best;
    return LookupResult::Found;
}

} // namespace w32rc
