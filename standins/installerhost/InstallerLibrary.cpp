// The installation library the setup host drives: loaded by path, its four exports bound by name.
#include "InstallerLibrary.h"

#include "FileText.h"

namespace setup {
namespace {

// Load opens the library and has Bind look up each export by name, so the wrappers in the class
// may be called once Load has returned true.
template <class Function>
bool Bind(HMODULE module, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(GetProcAddress(module, name));
    if (!function)
        error = std::string("the library has no export ") + name;
    return function != nullptr;
}

} // namespace

bool InstallerLibrary::Load(const std::string& path, std::string& error) {
    module_ = LoadLibraryA(path.c_str());
    if (!module_) {
        error =
            "cannot load the library " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The chain stops at the first missing export, so error names that one and the later pointers
    // stay null.
    return Bind(module_, "AdvancedEntry", advancedEntry_, error) &&
           Bind(module_, "EntryPoint1", entryPoint1_, error) &&
           Bind(module_, "EntryPoint12", entryPoint12_, error) &&
           Bind(module_, "OnMessage", onMessage_, error);
}

// The bound pointers lead into the module, so no export may be called after this.
InstallerLibrary::~InstallerLibrary() {
    if (module_)
        FreeLibrary(module_);
}

std::string DefaultLibraryPath() {
    char program[MAX_PATH] = "";
    // A null module means the running program's own file.
    GetModuleFileNameA(nullptr, program, sizeof program);
    return JoinPath(FolderOf(program), "VornatInstallation.dll");
}

} // namespace setup
