// Paths of the Cygwin layer as Windows paths: its root is the folder above its programs' bin.
#pragma once

#include <string>

namespace dbservice {

// The Windows path of a Cygwin path, below root (a Windows folder ending in a backslash):
// "/bin/postmaster" is root + "bin\postmaster", "/" is root itself, and "/cygdrive/c/x" is
// "C:\x". A path that is no Cygwin path (relative, or with a drive) keeps its form, with
// backslashes for slashes.
std::string CygwinToWindowsPath(const std::string& path, const std::string& root);

// The root of the Cygwin layer the running program belongs to: the folder above its own.
std::string CygwinRoot();

} // namespace dbservice
