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

// Marks the program as a GUI program, which starts without a console: kernel32 looks for
// this symbol when it is loaded (kernel32/console.h), as Windows reads a program's subsystem.
extern "C" __attribute__((used)) const int w32_gui_subsystem = 1;

int main() {
    static char empty[] = "";
    LPSTR line = GetCommandLineA();
    return WinMain(GetModuleHandleA(nullptr), nullptr, ArgumentsOf(line ? line : empty),
                   SW_SHOWDEFAULT);
}
