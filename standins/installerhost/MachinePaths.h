// What the setup host needs to know of the machine it runs on beyond the Win32 calls.
//
// On this project's emulated machine, drive X: is the host folder <prefix>/drive_x, with the
// prefix named by W32_PREFIX (default $HOME/.w32machine), and message boxes are recorded in
// <prefix>/logs/messagebox.log. Programs outside the machine (the Java runtime, the database
// server) see the host paths, so the host offers them as variables. Without a machine prefix
// (on Windows) a host path is the Windows path itself and no message box record is found.
#pragma once

#include <string>

namespace setup {

// The machine's prefix folder, or empty when there is none to be found.
std::string MachinePrefix();

// The path of an existing Windows folder as programs outside the machine see it, each component
// in the letter case it has on disk.
std::string OutsidePath(const std::string& windowsPath);

// Twelve hexadecimal digits that tell installations apart by their outside path.
std::string PathKey(const std::string& path);

} // namespace setup
