// Reading and writing a hive file at an offset, and the registry status for a host error.
#pragma once

#include <windows.h>

#include <string>
#include <sys/types.h>

namespace advapi {

LONG StatusFromErrno(int err);

// Up to size bytes from offset; fewer at the end of the file. False with errno on a failure.
bool ReadAt(int fd, off_t offset, size_t size, std::string& bytes);

// All of the bytes at offset, in one write() in the normal case, so that a record is cut
// short only by a kill that lands inside that call. False with errno on a failure.
bool WriteAt(int fd, off_t offset, const std::string& bytes);

} // namespace advapi
