// Test support: the built installation library, loaded with LoadLibraryA as the installer host
// loads it, and freed again, so that each object meets a fresh copy of its state.
#pragma once

#include "InstallerExports.h"

#include <windows.h>

namespace installertest {

class InstallerLibrary {
  public:
    InstallerLibrary() : module_(LoadLibraryA(INSTALLER_LIBRARY)) {}
    ~InstallerLibrary() {
        if (module_)
            FreeLibrary(module_);
    }
    InstallerLibrary(const InstallerLibrary&) = delete;
    InstallerLibrary& operator=(const InstallerLibrary&) = delete;

    HMODULE Module() const { return module_; }
    // An export by name or ordinal, as the function the library defines under that name.
    template <class Function> Function* Export(LPCSTR name) const {
        return reinterpret_cast<Function*>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }
    LONG AdvancedEntry(FARPROC* table) const {
        return Export<decltype(::AdvancedEntry)>("AdvancedEntry")(table);
    }
    LONG EntryPoint1(HWND window) const {
        return Export<decltype(::EntryPoint1)>("EntryPoint1")(window);
    }
    LONG EntryPoint12(HWND window) const {
        return Export<decltype(::EntryPoint12)>("EntryPoint12")(window);
    }
    LONG OnMessage(HWND page, UINT message, WPARAM wParam, LONG pageNumber) const {
        return Export<decltype(::OnMessage)>("OnMessage")(page, message, wParam, 0, pageNumber);
    }

  private:
    HMODULE module_;
};

} // namespace installertest
