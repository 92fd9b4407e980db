// The installer variables through the host operations table that AdvancedEntry recorded.
#include "HostVariables.h"

#include "InstallerState.h"

namespace {

// The table's positions of the four operations; positions 0 to 9 are the host's own.
const int getTextVariable = 10;
const int getNumberVariable = 11;
const int setTextVariable = 12;
const int setNumberVariable = 13;

typedef const char*(WINAPI* GetTextVariableFunction)(const char* name);
typedef LONG(WINAPI* GetNumberVariableFunction)(const char* name);
typedef void(WINAPI* SetTextVariableFunction)(const char* name, const char* text);
typedef void(WINAPI* SetNumberVariableFunction)(const char* name, LONG value);

template <class Function> Function HostOperation(int position) {
    return reinterpret_cast<Function>(installerState.hostOperations[position]);
}

} // namespace

const char* GetTextVariable(const char* name) {
    return HostOperation<GetTextVariableFunction>(getTextVariable)(name);
}

LONG GetNumberVariable(const char* name) {
    return HostOperation<GetNumberVariableFunction>(getNumberVariable)(name);
}

void SetTextVariable(const char* name, const char* text) {
    HostOperation<SetTextVariableFunction>(setTextVariable)(name, text);
}

void SetNumberVariable(const char* name, LONG value) {
    HostOperation<SetNumberVariableFunction>(setNumberVariable)(name, value);
}
