// Paths below the folders that installer variables name ("<InstallDir>", "<JREHome>").
#pragma once

#include <windows.h>

// The folder variable's value with one backslash added when it is empty or does not end with
// one, then below, in a MAX_PATH buffer. A value too long for the buffer is cut short.
void BuildFolderPath(char* path, const char* folderVariable, const char* below);
