// DumpError: a service has no desktop, so each failure replaces the error file's one line.
#include "ServiceErrors.h"

#include "ServerSettings.h"

void DumpError(CError* error) {
    const char* path = settings.ErrorFile[0] ? settings.ErrorFile : "c:\\JavaServiceErrorDump.txt";
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    char line[1024];
    wsprintfA(line, "Exception: %.900s, errorcode %d\r\n", error->message, error->code);
    DWORD written = 0;
    WriteFile(file, line, lstrlenA(line), &written, nullptr);
    CloseHandle(file);
    delete error;
}
