// CText: the growable ANSI byte string used for paths, file contents, lines and messages.
#pragma once

#include <windows.h>

// The buffer is always exactly Length() + 1 bytes, reallocated on every change of
// length; the spare byte is where CStr() puts the terminator on demand, so the
// content itself may hold NUL bytes. Positions and counts are bytes.
//
// Positions past the content are the caller's fault; they are answered quietly
// here (Erase and Mid past the end do nothing, CharAt of an empty text gives 0)
// so that a slip cannot write outside the buffer.
class CText {
  public:
    CText();
    CText(const char* text);
    CText(const CText& other);
    ~CText();
    CText& operator=(const CText& other) { return Assign(other); }

    CText& Assign(const char* text);
    CText& Assign(const CText& other);
    // Appends count bytes of text, or the whole C text when count is 0.
    CText& Append(const char* text, DWORD count = 0);
    CText& AppendChar(char c);
    // Inserts before position; nothing happens when position > Length() or text is null.
    CText& Insert(const char* text, DWORD position, DWORD count = 0);
    CText& Erase(DWORD position, DWORD count);
    CText Mid(DWORD position, DWORD count) const;
    CText& TrimRight();
    // Grows by count zero bytes and returns the first of them, for a system call to fill.
    char* Extend(DWORD count);

    LONG Find(const char* text, DWORD start = 0, bool matchCase = true) const;
    LONG FindChar(char c, DWORD start = 0) const;
    // Replaces up to count occurrences (0: all) from start; inserted text is not searched again.
    CText& Replace(const char* find, const char* with, DWORD start = 0, DWORD count = 0,
                   bool matchCase = true);
    bool Equals(const CText& other, bool matchCase = true) const;
    bool Equals(const char* text, bool matchCase = true) const;
    void ToUpper();

    DWORD Length() const { return length_; }
    char LastChar() const;
    char CharAt(DWORD position) const;
    // Terminates the content and returns the buffer; the only way to take C text.
    char* CStr();
    const char* CStr() const;
    bool IsBlank() const;
    bool IsValidIndex(LONG position) const;

    // Puts the line starting at *position into line and moves *position past its
    // CR LF. Loop while IsValidIndex(position).
    CText* ReadLine(LONG* position, CText* line) const;

    // The small % formatter: %% %b %c %d %h %s, appended to the current content.
    CText& AppendFormatV(const char* format, va_list arguments);

    // Whole-file input and output; failures are thrown as Exception*.
    // LoadFromFile: -1 for a null path, 0 for an empty file, 1 when read (limit 0: whole file).
    int LoadFromFile(const char* path, DWORD limit = 0);
    // SaveToFile: -1 for a null path, 1 when written.
    int SaveToFile(const char* path) const;

  private:
    // Sets the length and reallocates the buffer to fit it exactly.
    void Resize(DWORD length);
    void CopyFrom(const char* bytes, DWORD count);
    bool Holds(const char* bytes) const;

    char* buffer_;
    DWORD length_;
};

// Appends the formatted arguments to target and returns it.
CText* FormatText(CText* target, const char* format, ...);
