// The Java runtime's security settings: the SSL provider as the second security provider.
#pragma once

// Makes com.sun.net.ssl.internal.ssl.Provider the provider 2 of the java.security file at path:
// an existing provider-2 line becomes a comment below the new one, and without one the line is
// appended. A file that already names it is not written. Failures are not reported: the file
// then stays as it was, or as a failed write left it.
void UpdateJavaSecurity(const char* path);
