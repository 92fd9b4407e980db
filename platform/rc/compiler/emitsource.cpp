// The C++ source that carries a module's resources and registers them when the module loads.
#include "script.h"

#include <cstdio>
#include <sstream>

namespace rc {
namespace {

// A C++ string literal of the bytes; control bytes and those past ASCII as three octal digits,
// which no following digit can extend, so that any name a script gives stays one literal.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '?') { // '?' too: no trigraph either
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void Bytes(std::ostringstream& out, const std::vector<uint8_t>& data) {
    char hex[8];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", data[i]);
        out << (i % 16 == 0 ? "\n    " : " ") << hex;
    }
    if (data.empty())
        out << "\n    0x00,"; // an array needs an element; the size says 0
    out << "\n";
}

std::string IdFields(const ResourceId& id) {
    return std::to_string(id.ordinal) + ", " + (id.IsName() ? Quoted(id.name) : "nullptr");
}

} // namespace

std::string GenerateSource(const std::vector<Resource>& resources, const std::string& scriptName) {
    std::ostringstream out;
    out << "// The resources of " << scriptName
        << ", for the module this source is linked into (written by w32-rc).\n"
        << "#include \"moduleresources.h\"\n\n";
    if (resources.empty())
        return out.str();
    out << "namespace {\n\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        out << "const unsigned char kData" << i << "[] = {";
        Bytes(out, resources[i].data);
        out << "};\n\n";
    }
    out << "const w32rc::ResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        out << "    {" << IdFields(r.type) << ", " << IdFields(r.name) << ", " << r.language
            << ", kData" << i << ", " << r.data.size() << "},\n";
    }
    out << "};\n\n"
        << "const w32rc::ModuleResources kModuleResources(kEntries, sizeof kEntries / sizeof "
           "kEntries[0]);\n\n"
        << "} // namespace\n";
    return out.str();
}

} // namespace rc
