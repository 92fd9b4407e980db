// The host's directory calls, through the fault table (faults.h).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

int Mkdir(const char* path, mode_t mode);
int Rmdir(const char* path);
int Chdir(const char* path);
// getcwd: the buffer, or null with errno.
char* Getcwd(char* buffer, size_t size);

// The names in a directory as the host lists them, "." and ".." included, in no order;
// false with errno when it cannot be opened (opendir) or read to its end (readdir).
bool ListDirectory(const std::string& path, std::vector<std::string>& names);

} // namespace host
