// The service's one way of reporting a failure: a line in its error file.
#pragma once

#include "CError.h"

// Writes "Exception: <text>, errorcode <code>" with CR LF as the whole error file
// (ErrorFile, or c:\JavaServiceErrorDump.txt while that is empty) and deletes the error.
void DumpError(CError* error);
