// A Windows program that reports what its process holds when its WinMain is entered: which
// names of the platform it can reach, and whether nettle is loaded (startup_tests.cpp).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

bool Mapped(const char* library) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    char line[4096];
    bool found = false;
    while (maps && !found && std::fgets(line, sizeof line, maps))
        found = std::strstr(line, library) != nullptr;
    if (maps)
        std::fclose(maps);
    return found;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    // A name each of the platform's API, its resource registration and its internals.
    std::printf("api=%d\n", dlsym(RTLD_DEFAULT, "GetTickCount") != nullptr);
    std::printf("resources=%d\n",
                dlsym(RTLD_DEFAULT, "_ZN5w32rc23RegisterModuleResourcesEPKNS_13ResourceEntryEm") !=
                    nullptr);
    std::printf("internal=%d\n", dlsym(RTLD_DEFAULT, "_ZN4host7MachineEv") != nullptr);
    HMODULE kernel32 = GetModuleHandleA("KERNEL32.DLL");
    std::printf("builtin=%d\n", kernel32 && GetProcAddress(kernel32, "GetTickCount") ==
                                                reinterpret_cast<FARPROC>(&GetTickCount));
    std::printf("nettle=%d\n", Mapped("libnettle"));
    return 0;
}
