// Folders and log files of the database stand-ins.
#pragma once

#include <windows.h>

#include <string>

namespace dbservice {

// The running program's folder, ending in a backslash.
std::string ProgramFolder();

// The folder above a folder or file, ending in a backslash ("C:\a\b\" and "C:\a\b" give "C:\a\").
std::string ParentFolder(const std::string& path);

// The last component of a path ("C:\a\db\" and "C:\a\db" give "db").
std::string LastComponent(const std::string& path);

// Makes the folders of a file's path that are missing.
void CreateFoldersFor(const std::string& filePath);

// Opens a log file for appending, made with its folders when missing, as a handle that child
// programs inherit; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenLogFile(const std::string& path);

// Writes one line with its line end to an open log file.
void WriteLogLine(HANDLE log, const std::string& line);

// Appends one line to a log file, opening and closing it.
void AppendLogLine(const std::string& path, const std::string& line);

} // namespace dbservice
