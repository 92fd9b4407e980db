// Pages 9 and 10 of the wizard: pages of the host that this product never shows.
#pragma once

#include <windows.h>

// Hides the page and presses Next or Back for the user, in the direction of travel.
LONG EnterPassThroughPage(HWND page, LONG pageNumber);
