// Opens the restart page with the shell's ShellExecuteA, linked to the program.
#include "PendingInstallation.h"

#include <windows.h>

void OpenRestartPageLinked(const char* pagePath) {
    ShellExecuteA(nullptr, "open", pagePath, nullptr, nullptr, SW_SHOW);
}
