// The resource tables of modules: a generated resource source registers its
// module's table when the module loads, and FindResourceA looks it up by the
// module handle.
//
// A module is known by the address its code was loaded at. The generated
// source is compiled into the module itself (the program or the shared
// library), so the address of its table tells which module it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w32rc {

// One resource: type and name as ordinals, or as upper-case names when given.
struct ResourceEntry {
    uint16_t typeOrdinal;
    const char* typeName;
    uint16_t nameOrdinal;
    const char* name;
    uint16_t language;
    const unsigned char* data;
    uint32_t size;
};

// Registers the table of the module that holds it; the table must outlive the registration.
void RegisterModuleResources(const ResourceEntry* entries, size_t count);
void UnregisterModuleResources(const ResourceEntry* entries);

// Registration for as long as the module stays loaded.
class ModuleResources {
  public:
    ModuleResources(const ResourceEntry* entries, size_t count) : entries_(entries) {
        RegisterModuleResources(entries, count);
    }
    ~ModuleResources() { UnregisterModuleResources(entries_); }
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;

  private:
    const ResourceEntry* entries_;
};

} // namespace w32rc
