// The registry of built-in system DLLs and the lookup of their exports.
#include "builtin.h"

#include <cctype>
#include <cstring>

namespace k32 {
namespace {

const BuiltinDll kBuiltins[] = {
    {"KERNEL32.DLL", &Kernel32Exports}, {"PSAPI.DLL", &PsapiExports},
    {"VDMDBG.DLL", &VdmdbgExports},     {"ADVAPI32.DLL", &Advapi32Exports},
    {"SECUR32.DLL", &Secur32Exports},   {"SECURITY.DLL", &SecurityExports},
    {"USER32.DLL", &User32Exports},     {"GDI32.DLL", &Gdi32Exports},
    {"SHELL32.DLL", &Shell32Exports},   {"WSOCK32.DLL", &Wsock32Exports},
    {"WS2_32.DLL", &Ws2_32Exports},
};

} // namespace

std::string CanonicalModuleName(const std::string& name) {
    size_t slash = name.find_last_of("\\/");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    for (auto& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!base.empty() && base.find('.') == std::string::npos)
        base += ".DLL";
    return base;
}

const BuiltinDll* FindBuiltin(const std::string& name) {
    const std::string canonical = CanonicalModuleName(name);
    for (const auto& dll : kBuiltins) {
        if (canonical == dll.name)
            return &dll;
    }
    return nullptr;
}

const BuiltinDll* BuiltinFromHandle(HMODULE module) {
    for (const auto& dll : kBuiltins) {
        if (module == BuiltinHandle(dll))
            return &dll;
    }
    return nullptr;
}

HMODULE BuiltinHandle(const BuiltinDll& dll) {
    return reinterpret_cast<HMODULE>(const_cast<BuiltinDll*>(&dll));
}

FARPROC FindExport(const BuiltinDll& dll, LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return nullptr;
    for (const auto& e : dll.exports()) {
        if (std::strcmp(e.name, name) == 0)
            return e.address;
    }
    return nullptr;
}

} // namespace k32
