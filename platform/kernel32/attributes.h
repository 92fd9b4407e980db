// Win32 attributes of host files: read-only from the write bits, the rest kept beside the file.
//
// FILE_ATTRIBUTE_READONLY of a file is the owner's write bit (clearing it takes
// every write bit away, setting it gives the owner's back). HIDDEN, SYSTEM,
// ARCHIVE, TEMPORARY, OFFLINE and NOT_CONTENT_INDEXED, and READONLY of a
// directory (which on Windows forbids nothing inside it), are kept in the
// extended attribute "user.w32.attributes" of the file; on a file system
// without user extended attributes they go to <prefix>/attributes/<dev>-<inode>.
#pragma once

#include <windows.h>

#include <string>
#include <sys/stat.h>

namespace k32 {

// The attributes GetFileAttributesA reports for a host file.
DWORD AttributesOf(const std::string& hostPath, const struct stat& st);

// Gives the file exactly these attributes (DIRECTORY and NORMAL ignored); 0 or a Win32 error.
DWORD ApplyAttributes(const std::string& hostPath, const struct stat& st, DWORD attributes);

// The bits kept beside the file (not in its mode), and storing them.
DWORD StoredAttributes(const std::string& hostPath, const struct stat& st);
DWORD StoreAttributes(const std::string& hostPath, const struct stat& st, DWORD bits);

// Drops what the fallback store keeps for a file that is going away.
void ForgetStoredAttributes(const struct stat& st);

} // namespace k32
