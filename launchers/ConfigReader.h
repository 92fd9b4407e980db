// Reads a setting of the server's own configuration file, bin\vornat.conf.
#pragma once

#include "CText.h"

// True with the value in *value when a line holds the name and an "="; the value
// is what follows the line's first "=", less trailing spaces and backslashes.
bool ReadConfigValue(const char* name, CText* value);
