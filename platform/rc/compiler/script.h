// The resource compiler's model: resources in their Win32 binary forms, and the compile entry.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// A resource type or name: an ordinal, or an upper-case name.
struct ResourceId {
    uint16_t ordinal = 0;
    std::string name; // used when not empty
    bool IsName() const { return !name.empty(); }
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0x0409;
    std::vector<uint8_t> data;
};

// A failure in a script, with "file(line): " in front of its text.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compiles a resource script into resources; throws ScriptError. Files named in
// the script are looked up beside the script, then in the include directories.
// The files read on the way are added to dependencies when it is given.
std::vector<Resource> CompileScript(const std::string& scriptPath,
                                    const std::vector<std::string>& includeDirs,
                                    std::vector<std::string>* dependencies = nullptr);

// The C++ source that registers the resources for the module it is linked into.
std::string GenerateSource(const std::vector<Resource>& resources, const std::string& scriptName);

} // namespace rc
