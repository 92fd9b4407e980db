// The installation key that the installer writes and every program reads its directory from.
//
// "Directory" is read in several programs, and each must treat it alike: a value
// written without its NUL terminator is still a whole path, and the directory is
// used with a closing backslash whether or not the installer stored one.
#pragma once

#include <windows.h>

// SOFTWARE\Ulmanor Software\Vornat below HKEY_LOCAL_MACHINE.
extern const char* const installationKey;

enum class InstallationDirectory {
    NoKey,   // the installation key could not be opened
    NoValue, // "Directory" is missing, cannot be read, or leaves no room for the backslash
    Read,    // the directory is in the buffer, ending in a backslash
};

// Reads "Directory" into a MAX_PATH buffer. The buffer is left as it was unless the answer is Read.
InstallationDirectory ReadInstallationDirectory(char* directory);

// Appends text to a path in a MAX_PATH buffer; false, with the path unchanged, when it would not
// fit.
bool AppendToPath(char* path, const char* text);
