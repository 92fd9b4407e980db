// The PostgreSQL service account: its password proved against Windows and its right to log on
// as a service. Every system function here is found by name at run time; nothing is shown.
#pragma once

#include <windows.h>

// True when the password is right for the local account user (given without a ".\" prefix):
// through LogonUserA from Windows XP on, elsewhere through VerifyCredentialsSspi
// (SspiHandshake.h).
bool VerifyLocalAccount(const char* user, const char* password);

// Grants the account SeServiceLogonRight: 0 on success, ERROR_INVALID_DATA on any failure.
LONG GrantServiceLogonRight(const char* account);
