// Command lines as Windows programs see them: one text that the C runtime splits into arguments.
//
// A Windows process receives its command line as one string; its C runtime
// splits it into argv. A host process receives argv. Process creation splits
// the command line the way the newer Microsoft C runtime (2008 and later)
// does, so that a host program sees the arguments a Windows program would:
//
//   - arguments are separated by spaces and tabs outside double quotes;
//   - 2n backslashes before a quote give n backslashes, and the quote opens or
//     closes a quoted part; 2n+1 backslashes before a quote give n backslashes
//     and a literal quote; backslashes anywhere else are literal;
//   - inside a quoted part, "" gives a literal quote and the part stays open
//     (the older msvcrt closed it);
//   - the first argument, the program name, follows simpler rules: quotes only
//     open and close, backslashes are always literal.
//
// GetCommandLineA gives back the exact text that CreateProcessA was given;
// for a process started otherwise it rebuilds a line from argv whose split is
// that argv again.
#pragma once

#include <string>
#include <vector>

namespace k32 {

// argv of a command line, by the rules above.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A command line whose split gives exactly these arguments.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// The program part of a command line as CreateProcessA takes it: the text up to
// the closing quote when it starts with one, else up to the first space or tab.
// An unquoted path with spaces is not completed by trying where it might end.
std::string ProgramToken(const std::string& commandLine);

// The environment variable through which a parent hands a child its exact command line.
extern const char* const kCommandLineVariable;

} // namespace k32
