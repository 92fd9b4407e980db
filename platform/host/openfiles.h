// Files that another process of the machine holds open outside the platform's CreateFileA.
#pragma once

#include <string>

namespace host {

// True when a process of the machine at prefix other than the caller has the file at hostPath
// open through a descriptor that took no share lock: a host program such as a JVM that opened it
// itself. Windows keeps such a file from being moved or deleted, as every open there goes
// through the system and a program's own reads of a jar share no deletion. Descriptors opened
// through CreateFileA carry share locks and are judged by those instead.
bool HeldOpenOutsideSharing(const std::string& prefix, const std::string& hostPath);

} // namespace host
