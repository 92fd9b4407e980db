// Path arguments of the file functions, and the errors Windows gives for paths that are not there.
#pragma once

#include <windows.h>

#include <string>
#include <sys/stat.h>

namespace k32 {

// The host path for a path argument. False, with the last error set, when the
// argument is null or empty (ERROR_PATH_NOT_FOUND) or holds a character that
// Windows forbids in names (ERROR_INVALID_NAME; the wildcards * and ? are
// allowed only when asked for).
bool HostPathArgument(LPCSTR path, std::string& hostPath, bool allowWildcards = false);

// ERROR_FILE_NOT_FOUND when the directory that would hold the path exists,
// ERROR_PATH_NOT_FOUND when it does not.
DWORD MissingPathError(const std::string& hostPath);

// Stats a host path (following links); 0, or the Win32 error for the failure.
DWORD StatHostPath(const std::string& hostPath, struct stat& st);

// The directory part of a host path ("/a/b" -> "/a", "/a" -> "/").
std::string HostParent(const std::string& hostPath);

// Copies text into a caller's buffer as the path functions do: the length
// without the NUL when it fits, else the size needed with the NUL (buffer untouched).
DWORD CopyPathOut(const std::string& text, LPSTR buffer, DWORD size);

} // namespace k32
