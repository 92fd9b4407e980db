// The installation library the setup host drives: loaded by path, its four exports bound by name.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

class InstallerLibrary {
  public:
    // Loads the library and binds AdvancedEntry, EntryPoint1, EntryPoint12 and OnMessage; on a
    // failure error says which step failed.
    bool Load(const std::string& path, std::string& error);
    ~InstallerLibrary();

    LONG AdvancedEntry(FARPROC* table) const { return advancedEntry_(table); }
    LONG EntryPoint1(HWND window) const { return entryPoint1_(window); }
    LONG EntryPoint12(HWND window) const { return entryPoint12_(window); }
    LONG OnMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG number) const {
        return onMessage_(page, message, wParam, lParam, number);
    }

  private:
    using TableEntry = LONG(WINAPI*)(FARPROC*);
    using WindowEntry = LONG(WINAPI*)(HWND);
    using MessageEntry = LONG(WINAPI*)(HWND, UINT, WPARAM, LPARAM, LONG);

    HMODULE module_ = nullptr;
    TableEntry advancedEntry_ = nullptr;
    WindowEntry entryPoint1_ = nullptr;
    WindowEntry entryPoint12_ = nullptr;
    MessageEntry onMessage_ = nullptr;
};

// The library's default place: VornatInstallation.dll beside the running program.
std::string DefaultLibraryPath();

} // namespace setup
