// The installer variables of the host, through its operations table (positions 10 to 13).
//
// A name is the variable's text with its angle brackets ("<InstallDir>"). The host copies a
// text it is given before it returns, and a text it gives stays valid while the next one is
// fetched, so two results of GetTextVariable may be used together.
#pragma once

#include <windows.h>

const char* GetTextVariable(const char* name);
LONG GetNumberVariable(const char* name);
void SetTextVariable(const char* name, const char* text);
void SetNumberVariable(const char* name, LONG value);
