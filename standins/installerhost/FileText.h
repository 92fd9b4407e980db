// Whole text files read and written through the file API, and paths joined in the style of their
// folder.
#pragma once

#include <string>

namespace setup {

// False when the file cannot be opened or read.
bool ReadTextFile(const std::string& path, std::string& text);
// Replaces the file's content; false when it cannot be written.
bool WriteTextFile(const std::string& path, const std::string& text);
// Adds text to the end of the file, creating it when it is missing.
bool AppendTextFile(const std::string& path, const std::string& text);

// "dir" + name with the separator the folder's path already uses ('/' for a host path).
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path, without its last separator; empty for a bare name.
std::string FolderOf(const std::string& path);

} // namespace setup
