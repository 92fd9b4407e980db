// CText whole-file input and output: raw bytes, no conversion, no terminator written.
#include "CText.h"

#include "Exception.h"

namespace {

const LONG win32ApiFailed = 4; // "Win32 API %o failed, error: #lasterror#, extra info: %o"

// Built right after the failing call, so that its code is that call's last error.
[[noreturn]] void ThrowFileError(const char* operation, const char* path) {
    throw new Exception(win32ApiFailed, new CText(operation), new CText(path));
}

// Closing must not cost the failed call's last-error value.
[[noreturn]] void CloseAndThrow(HANDLE file, const char* operation, const char* path) {
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    ThrowFileError(operation, path);
}

// The whole transfer has to happen in the one call.
int CloseAfterTransfer(HANDLE file, DWORD done, DWORD wanted, const char* operation,
                       const char* path) {
    if (done != wanted)
        CloseAndThrow(file, operation, path);
    CloseHandle(file);
    return 1;
}

} // namespace

int CText::LoadFromFile(const char* path, DWORD limit) {
    if (!path)
        return -1;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ThrowFileError("CreateFile", path);
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        CloseAndThrow(file, "GetFileSize", path);
    DWORD wanted = (limit != 0 && limit < size) ? limit : size;
    Resize(wanted);
    if (length_ != wanted) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        CloseAndThrow(file, "ReadFile", path);
    }
    if (length_ == 0) {
        CloseHandle(file);
        return 0;
    }
    DWORD read = 0;
    ReadFile(file, buffer_, length_, &read, nullptr);
    // A short read leaves the length as set above, the buffer partly filled.
    return CloseAfterTransfer(file, read, length_, "ReadFile", path);
}

int CText::SaveToFile(const char* path) const {
    if (!path)
        return -1;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ThrowFileError("CreateFile", path);
    DWORD written = 0;
    WriteFile(file, buffer_, length_, &written, nullptr);
    return CloseAfterTransfer(file, written, length_, "WriteFile", path);
}
