// main() of a Windows GUI program: starts the program's WinMain as Windows does.
#include <windows.h>

namespace {

// lpCmdLine as Windows hands it over: the command line after the program's
// name (quoted or not) and the blanks that follow it.
LPSTR ArgumentsOf(LPSTR line) {
    char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

} // namespace

int main() {
    static char empty[] = "";
    LPSTR line = GetCommandLineA();
    return WinMain(GetModuleHandleA(nullptr), nullptr, ArgumentsOf(line ? line : empty),
                   SW_SHOWDEFAULT);
}
