// Exception: the support library's error object, built from a numbered message table.
#pragma once

#include <windows.h>

#include "CText.h"

// Thrown by pointer: throw new Exception(4, new CText("CreateFile"), new CText(path)).
//
// The constructor's arguments after the id belong to the id's text in order: an
// int for %b %c %d %h, a const char* for %s, and a CText* for each %o, whose text
// takes the place of the %o. The Exception takes over every CText passed for a
// %o and deletes it before the constructor returns, so pass exactly one newly
// allocated CText per %o of the text. "#lasterror#" in the text becomes the
// system's text for the thread's last-error value (OsErrorText).
//
// The catcher owns the object: deleting the Exception also deletes its message,
// so a catcher deletes the Exception only, never the message by itself.
class Exception {
  public:
    explicit Exception(LONG id, ...);
    ~Exception();
    Exception(const Exception&) = delete;
    Exception& operator=(const Exception&) = delete;

    // The table's text for id; an unknown id gives the table's end-marker text.
    static const char* MessageText(LONG id);

    CText* message;
    DWORD code; // the last-error value when the object was built
};

// The system's text for a Win32 error code, without its closing full stop and
// line break, followed by " (code)". The caller owns the result.
CText* OsErrorText(DWORD code);
