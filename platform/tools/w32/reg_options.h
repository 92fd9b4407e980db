// The words of a reg command line after the key name: /v NAME, /ve, /va, /t, /s, /d, /f.
#pragma once

#include "commands.h"

#include <string>

namespace w32tool {

struct RegOptions {
    bool named = false; // /v NAME
    std::string name;
    bool defaultValue = false; // /ve
    bool allValues = false;    // /va
    bool typed = false;        // /t TYPE
    std::string type = "REG_SZ";
    bool hasData = false; // /d DATA
    std::string data;
    std::string separator = "\\0"; // /s: between the texts of a multi-string
    bool force = false;            // /f
    bool subkeys = false;          // /s of query: every key below too

    // The value the command is about: /v NAME, or the default value.
    bool ValueGiven() const { return named || defaultValue; }
    std::string ValueName() const { return named ? name : ""; }
};

// Reads the options from args[first] on; allowed lists the option letters the
// operation takes ("v ve t s d f"). False when one is unknown, repeated or lacks its word.
bool ParseRegOptions(const Arguments& args, size_t first, const std::string& allowed,
                     RegOptions& options);

// Asks on the terminal; true for an answer that starts with y or Y.
bool Confirm(const std::string& question);

} // namespace w32tool
