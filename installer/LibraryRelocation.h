// The move of the XML libraries that conflict with the server out of the Java runtime's lib\ext.
#pragma once

#include <windows.h>

// Moves jaxp.jar and parser.jar (any letter case, keeping it) from "<JREHome>"lib\ext into
// "<InstallDir>"conflicts. A file in use is moved at the next restart of Windows instead (the
// rename list on the NT family, wininit.ini on Windows 95/98/Me) and the installer state's
// rebootRequired is set. Nothing is reported.
void MoveConflictingLibraries();

// True when GetFileAttributesA succeeds for the path (a folder counts).
bool FileExists(const char* path);

// The 8.3 form of a path whose last component need not exist yet: the short form of its folder
// and the name's 8.3 form. Empty when the folder has no short form. Exposed for the tests.
void ShortPathOfNewFile(const char* path, char shortPath[MAX_PATH]);
