// Page 7: the server's programs cannot run from a directory whose path holds a blank.
#include "DestinationPage.h"

#include "WizardPages.h"

namespace {

const int directoryField = 10;

} // namespace

LONG DestinationPageCommand(HWND page, WPARAM wParam) {
    if (LOWORD(wParam) != nextCommand)
        return 0;
    char directory[MAX_PATH];
    ReadControlText(page, directoryField, directory, sizeof directory);
    for (const char* c = directory; *c; ++c) {
        if (*c == ' ') {
            MessageBoxA(page, "The destination directory cannot contain spaces", "Vornat",
                        MB_ICONERROR | MB_OK);
            return 1;
        }
    }
    return 0;
}
