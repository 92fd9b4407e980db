// A DLL of the module tests: its entry point notes how it is called, and it exports by ordinal.
#include <windows.h>

#include <cstdlib>

namespace {

int attaches = 0;
HINSTANCE attachedAs = nullptr;
void (*detachWatcher)(HINSTANCE) = nullptr;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ++attaches;
        attachedAs = instance;
        return std::getenv("MODULE_FIXTURE_REFUSES") ? FALSE : TRUE;
    }
    if (reason == DLL_PROCESS_DETACH && detachWatcher)
        detachWatcher(instance);
    return TRUE;
}

extern "C" int WINAPI FixtureAttaches() {
    return attaches;
}

extern "C" HINSTANCE WINAPI FixtureInstance() {
    return attachedAs;
}

extern "C" void WINAPI FixtureWatchDetach(void (*watcher)(HINSTANCE)) {
    detachWatcher = watcher;
}

// Not in the definition file: no one outside finds it.
extern "C" int WINAPI FixtureUnlisted() {
    return 1;
}
