// Conformance of modules: missing DLLs and exports, and what the process knows of its own modules.
#include "conformance.h"

namespace {

static_assert(ERROR_MOD_NOT_FOUND == 126 && ERROR_PROC_NOT_FOUND == 127,
              "the codes as Windows defines them");

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           lstrcmpiA(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

void TestMissingModules() {
    conformance::ScratchFolder folder("modules");
    const std::string missingPath = folder / "conformance-missing.dll";
    for (const std::string& name : {std::string("conformance-missing.dll"), missingPath}) {
        SetLastError(0xdeadbeef);
        HMODULE module = LoadLibraryA(name.c_str());
        ok(module == nullptr, "LoadLibraryA(%s) found a module", name.c_str());
        ok(GetLastError() == ERROR_MOD_NOT_FOUND, "LoadLibraryA(%s): error %lld, want 126",
           name.c_str(), num(GetLastError()));
    }
    SetLastError(0xdeadbeef);
    ok(GetModuleHandleA("conformance-missing.dll") == nullptr &&
           GetLastError() == ERROR_MOD_NOT_FOUND,
       "GetModuleHandleA of a module not loaded: error %lld, want 126", num(GetLastError()));
}

void TestExports() {
    HMODULE advapi = LoadLibraryA("advapi32.dll");
    ok(advapi != nullptr, "LoadLibraryA(advapi32.dll) failed with %lld", num(GetLastError()));
    ok(LoadLibraryA("ADVAPI32") == advapi, "a second load gives another handle");
    FreeLibrary(advapi);

    FARPROC found = GetProcAddress(advapi, "RegOpenKeyExA");
    ok(reinterpret_cast<void (*)()>(found) == reinterpret_cast<void (*)()>(&RegOpenKeyExA),
       "GetProcAddress(RegOpenKeyExA) is not the function the program links");
    SetLastError(0xdeadbeef);
    ok(GetProcAddress(advapi, "ConformanceNoSuchExport") == nullptr,
       "GetProcAddress found a missing export");
    ok(GetLastError() == ERROR_PROC_NOT_FOUND, "GetProcAddress's error %lld, want 127",
       num(GetLastError()));
    ok(FreeLibrary(advapi), "FreeLibrary failed with %lld", num(GetLastError()));
}

// A program that binds KERNEL32's functions at run time finds by name the ones it could link,
// and calls them as well.
void TestKernel32ByName() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using Function = void (*)();
    struct Case {
        const char* name;
        Function linked;
    } cases[] = {
        {"GetTickCount", reinterpret_cast<Function>(&GetTickCount)},
        {"GetCurrentProcessId", reinterpret_cast<Function>(&GetCurrentProcessId)},
        {"GetVersionExA", reinterpret_cast<Function>(&GetVersionExA)},
        {"CreateEventA", reinterpret_cast<Function>(&CreateEventA)},
        {"GetEnvironmentVariableA", reinterpret_cast<Function>(&GetEnvironmentVariableA)},
        {"MulDiv", reinterpret_cast<Function>(&MulDiv)},
    };
    for (const Case& c : cases) {
        FARPROC found = GetProcAddress(kernel, c.name);
        ok(found != nullptr, "GetProcAddress(kernel32, %s) failed with %lld", c.name,
           num(GetLastError()));
        ok(reinterpret_cast<Function>(found) == c.linked,
           "GetProcAddress(kernel32, %s) is not the function the program links", c.name);
    }

    using ProcessId = DWORD(WINAPI*)();
    auto processId = reinterpret_cast<ProcessId>(
        reinterpret_cast<Function>(GetProcAddress(kernel, "GetCurrentProcessId")));
    ok(processId && processId() == GetCurrentProcessId(), "the GetCurrentProcessId found gives "
                                                          "another process");
    using Scale = int(WINAPI*)(int, int, int);
    auto mulDiv =
        reinterpret_cast<Scale>(reinterpret_cast<Function>(GetProcAddress(kernel, "MulDiv")));
    ok(mulDiv && mulDiv(7, 6, 4) == 11, "the MulDiv found gave %d, want 11",
       mulDiv ? mulDiv(7, 6, 4) : -1);

    SetLastError(0xdeadbeef);
    ok(GetProcAddress(kernel, "gettickcount") == nullptr && GetLastError() == ERROR_PROC_NOT_FOUND,
       "an export name in another case: error %lld, want 127", num(GetLastError()));
}

void TestOwnModule() {
    HMODULE self = GetModuleHandleA(nullptr);
    ok(self != nullptr, "GetModuleHandleA(NULL) is NULL");
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ok(length > 0 && length == std::strlen(path), "GetModuleFileNameA(NULL) gave %lld for \"%s\"",
       num(length), path);
    ok(GetModuleFileNameA(self, path, MAX_PATH) == length, "the main module's handle names "
                                                           "another file");
    const std::string program = path;
    DWORD attributes = GetFileAttributesA(program.c_str());
    ok(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY),
       "the program \"%s\" is no file", program.c_str());
    char full[MAX_PATH];
    GetFullPathNameA(program.c_str(), MAX_PATH, full, nullptr);
    ok(program == full, "the program's path \"%s\" is not a full path", program.c_str());

    // A buffer too small takes what fits, and the function answers its size.
    char small[8];
    ok(GetModuleFileNameA(nullptr, small, sizeof small) == sizeof small,
       "a short buffer did not come back full");
    ok(program.compare(0, sizeof small - 1, small, sizeof small - 1) == 0,
       "the short buffer holds another beginning");

    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    ok(kernel != nullptr, "GetModuleHandleA(kernel32.dll) is NULL");
    ok(GetModuleHandleA("KERNEL32") == kernel, "the module name's case or extension matters");
    length = GetModuleFileNameA(kernel, path, MAX_PATH);
    ok(length > 0 && EndsWithNoCase(path, "\\kernel32.dll"), "kernel32's file is \"%s\"",
       length ? path : "");
}

const conformance::Test kTests[] = {
    {"missing_modules", TestMissingModules},
    {"exports", TestExports},
    {"kernel32_by_name", TestKernel32ByName},
    {"own_module", TestOwnModule},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
