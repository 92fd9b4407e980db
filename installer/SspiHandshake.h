// A password proved by an NTLM handshake between a client and a server in this process.
#pragma once

#include <windows.h>

// True when an NTLM handshake of a client with these credentials and a server on this computer
// succeeds. The security library is loaded for the call and unloaded after it; the handshake's
// diagnostics go to the standard error stream. Not for two threads at once.
bool VerifyCredentialsSspi(const char* domain, const char* user, const char* password);
