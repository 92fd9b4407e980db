// The host's checks: each failed one is printed, and main answers their count as its exit code.
#pragma once

#include <string>

void Check(bool ok, const char* what);

// Prints both values when they differ.
void CheckEqual(const std::string& expected, const std::string& actual, const char* what);

int FailureCount();
