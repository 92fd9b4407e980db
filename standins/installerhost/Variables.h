// The installer variables the setup host keeps (texts and 32-bit numbers, named with their angle
// brackets) and the operations table through which the installation library reaches them.
//
// Table positions 10 to 13 are GetTextVariable, GetNumberVariable, SetTextVariable and
// SetNumberVariable. A text handed out stays valid until that variable is set again, so two
// results fetched one after the other are valid together; a text is copied when it is set.
// Positions 0 to 9 are the host's own and do nothing.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

class SetupScript;

void SetTextVariable(const std::string& name, const std::string& value);
void SetNumberVariable(const std::string& name, LONG value);
// The text of a variable; for a number variable its decimal form; empty when unknown.
std::string TextVariable(const std::string& name);
LONG NumberVariable(const std::string& name);
bool IsKnownVariable(const std::string& name);

// The defaults of the script's [Text] and [Numbers] sections.
void LoadVariableDefaults(const SetupScript& script);

// The text with every reference "<Name>" to a known variable replaced by its value, again in
// what a value brings in; unknown references stay as they are. A chain of references ends after
// a fixed depth, so that a variable that names itself cannot loop.
std::string ExpandReferences(const std::string& text);

// The table handed to the library's AdvancedEntry; it lives as long as the program.
FARPROC* OperationsTable();

// Forgets every variable (for tests).
void ClearVariables();

} // namespace setup
