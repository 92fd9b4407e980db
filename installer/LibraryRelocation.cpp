// The conflicting libraries moved out of lib\ext at once, or at the next restart of Windows.
#include <windows.h>

#include "LibraryRelocation.h"

#include "CText.h"
#include "HostVariables.h"
#include "InstallerState.h"

#include <cstring>

namespace {

const char* const conflictingNames[] = {"jaxp.jar", "parser.jar"};

// The variable's value as a folder: with a backslash at its end, also when it is empty.
CText FolderVariable(const char* name, const char* below) {
    CText folder(GetTextVariable(name));
    if (folder.Length() == 0 || folder.LastChar() != '\\')
        folder.AppendChar('\\');
    folder.Append(below);
    return folder;
}

bool IsConflictingName(const char* name) {
    CText found(name);
    for (const char* conflicting : conflictingNames)
        if (found.Equals(conflicting, false))
            return true;
    return false;
}

bool IsShortNameChar(char c) {
    return c != ' ' && c != '.' && c != '+' && c != ',' && c != ';' && c != '=' && c != '[' &&
           c != ']' && static_cast<unsigned char>(c) > ' ';
}

// Up to count characters of text that an 8.3 name may hold, in upper case.
CText ShortNamePart(const char* text, DWORD length, DWORD count) {
    CText part;
    for (DWORD i = 0; i < length && part.Length() < count; ++i)
        if (IsShortNameChar(text[i]))
            part.AppendChar(text[i]);
    part.ToUpper();
    return part;
}

// A name that already is one of 8.3 stays as it is; another becomes its first six characters
// with "~1" and the first three of its extension, as the FAT file system forms the first alias.
CText ShortFileName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    const DWORD baseLength = static_cast<DWORD>(dot ? dot - name : std::strlen(name));
    const char* extension = dot ? dot + 1 : "";
    const DWORD extensionLength = static_cast<DWORD>(std::strlen(extension));
    CText base = ShortNamePart(name, baseLength, 8);
    CText shortExtension = ShortNamePart(extension, extensionLength, 3);
    bool fits = base.Length() == baseLength && baseLength > 0 &&
                shortExtension.Length() == extensionLength && std::strchr(name, '.') == dot;
    if (fits)
        return CText(name);
    CText alias = ShortNamePart(name, baseLength, 6);
    alias.Append("~1");
    if (shortExtension.Length() > 0) {
        alias.AppendChar('.');
        alias.Append(shortExtension.CStr());
    }
    return alias;
}

// The restart file of Windows 95/98/Me takes the move as destination=source in short forms.
void RecordMoveInWininit(const CText& source, const CText& destination) {
    char shortSource[MAX_PATH] = {};
    char shortDestination[MAX_PATH] = {};
    char windowsFolder[MAX_PATH] = {};
    GetShortPathNameA(source.CStr(), shortSource, MAX_PATH);
    ShortPathOfNewFile(destination.CStr(), shortDestination);
    GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    CText restartFile(windowsFolder);
    if (restartFile.Length() == 0 || restartFile.LastChar() != '\\')
        restartFile.AppendChar('\\');
    restartFile.Append("wininit.ini");
    WritePrivateProfileStringA("rename", shortDestination, shortSource, restartFile.CStr());
}

void MoveLibrary(const CText& sourceFolder, const CText& conflictsFolder, const char* name) {
    CreateDirectoryA(conflictsFolder.CStr(), nullptr);
    CText source(sourceFolder);
    source.Append(name);
    DWORD attributes = GetFileAttributesA(source.CStr());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(source.CStr(), attributes & ~FILE_ATTRIBUTE_READONLY);
    CText destination(conflictsFolder);
    destination.Append(name);
    if (MoveFileA(source.CStr(), destination.CStr()))
        return;
    if (!MoveFileExA(source.CStr(), destination.CStr(), MOVEFILE_DELAY_UNTIL_REBOOT))
        RecordMoveInWininit(source, destination);
    installerState.rebootRequired = true;
}

} // namespace

void ShortPathOfNewFile(const char* path, char shortPath[MAX_PATH]) {
    std::memset(shortPath, 0, MAX_PATH);
    if (GetShortPathNameA(path, shortPath, MAX_PATH) != 0)
        return; // it exists after all
    const char* slash = std::strrchr(path, '\\');
    if (!slash)
        return;
    CText folder = CText(path).Mid(0, static_cast<DWORD>(slash - path));
    char shortFolder[MAX_PATH] = {};
    DWORD length = GetShortPathNameA(folder.CStr(), shortFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    CText result(shortFolder);
    result.AppendChar('\\');
    result.Append(ShortFileName(slash + 1).CStr());
    if (result.Length() < MAX_PATH)
        std::memcpy(shortPath, result.CStr(), result.Length());
}

void MoveConflictingLibraries() {
    CText sourceFolder = FolderVariable("<JREHome>", "lib\\ext\\");
    CText conflictsFolder = FolderVariable("<InstallDir>", "conflicts\\");
    CText pattern(sourceFolder);
    pattern.Append("*.*");
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern.CStr(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            IsConflictingName(entry.cFileName))
            MoveLibrary(sourceFolder, conflictsFolder, entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

bool FileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
