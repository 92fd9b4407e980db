// Windows paths of the emulated machine and the host paths they stand for.
//
// Drive X: is the directory <prefix>/drive_x. A Windows path may use either
// slash and any letter case; each component is matched to an existing entry
// without regard to case, as Windows does, and trailing dots and spaces of a
// component are dropped. A relative path is taken from the current directory.
// An absolute host path (starting with '/') is taken as it is.
#pragma once

#include <string>

namespace host {

// The host path for a Windows path (or host path).
std::string ToHostPath(const std::string& windowsPath);

// The Windows form of a host path: "C:\dir" for a path below a drive of the
// machine, the host path itself otherwise.
std::string ToWindowsPath(const std::string& hostPath);

// The host directory of a drive letter: <prefix>/drive_c.
std::string DriveDirectory(char letter);

} // namespace host
