// CError: the error record that the server programs throw by pointer.
#pragma once

#include <windows.h>

// Thrown as throw new CError("RegOpenKeyEx", status) and deleted by the one
// catcher of the program. The message is not owned: use a literal, or text in
// static storage that outlives the catcher's report.
class CError {
  public:
    CError(const char* message, LONG code) : message(message), code(code) {}
    // Takes the thread's last-error value, so build it right after the failing
    // call on the same thread; a value of 0 becomes -1 ("no error code").
    explicit CError(const char* message) : message(message), code(LastErrorCode()) {}
    CError(const CError&) = delete;
    CError& operator=(const CError&) = delete;

    const char* message;
    LONG code;

  private:
    static LONG LastErrorCode() {
        DWORD error = GetLastError();
        return error == 0 ? -1 : static_cast<LONG>(error);
    }
};
