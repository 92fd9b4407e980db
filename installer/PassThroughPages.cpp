// Pages 9 and 10 pass the user on: forward on the first entry, back on the next, and so on.
#include "PassThroughPages.h"

#include "InstallerState.h"
#include "WizardPages.h"

LONG EnterPassThroughPage(HWND page, LONG pageNumber) {
    // The host enters a page from the page before it and from the one after it by turns.
    bool& toggle =
        pageNumber == 9 ? installerState.passThroughPage9 : installerState.passThroughPage10;
    toggle = !toggle;
    ShowWindow(page, SW_HIDE);
    // Posted, so that the host acts on it after it has finished entering the page.
    PostMessageA(page, WM_COMMAND, toggle ? nextCommand : backCommand, 0);
    return 0;
}
