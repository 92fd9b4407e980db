// A folder's files and folders visited through FindFirstFileA, folders before what they hold.
#pragma once

#include "FileText.h"

#include <windows.h>

#include <string>

namespace setup {

// Calls visit(path, isFolder) for every entry below the folder; a folder is entered when visit
// answers true for it.
template <typename Visit> void WalkFolder(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = JoinPath(folder, name);
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (visit(path, isFolder) && isFolder)
            WalkFolder(path, visit);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace setup
