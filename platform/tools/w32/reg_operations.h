// The operations of the reg command (add, query, delete) and how they report.
#pragma once

#include "reg_options.h"
#include "reg_text.h"

#include <string>
#include <vector>

namespace w32tool {

int RegAdd(const RegKeyName& key, const RegOptions& options);
int RegQuery(const RegKeyName& key, const RegOptions& options);
int RegDelete(const RegKeyName& key, const RegOptions& options);

// The names of a key's subkeys, in the order the registry lists them.
LONG ReadSubkeyNames(HKEY key, std::vector<std::string>& names);

// "ERROR: ..." on stderr; exit code 1.
int Fail(LONG status);
int FailWith(const std::string& message);
// "The operation completed successfully." on stdout; exit code 0.
int Succeeded();
// The answer No to a question: nothing done.
int Canceled();

} // namespace w32tool
