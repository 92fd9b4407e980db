// Values that the installation writes into the registry; failures are not reported, as nothing
// in the sequence changes when a value cannot be written.
#pragma once

#include <windows.h>

void SetDwordValue(HKEY key, const char* name, DWORD value);

// REG_SZ, with the terminating NUL counted in the size.
void SetTextValue(HKEY key, const char* name, const char* text);
