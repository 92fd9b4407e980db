// The check for an installation that waits for a restart of Windows.
//
// The installer may leave the move of jaxp.jar and parser.jar for the next
// restart. Until then the server must not start: each program calls
// CheckPendingInstallation first thing and ends with exit code 0 when it answers
// true (the restart page has been opened by then). The three programs differ in
// small ways, so each defines CheckPendingInstallation with its own variant.
#pragma once

// Opens the restart page (misc\reboot.html below the installation directory).
typedef void (*RestartPageOpener)(const char* pagePath);

struct PendingInstallationVariant {
    // Test the platform and read wininit.ini on Windows 95/98/Me; otherwise the
    // registry variant always runs.
    bool checkPlatform;
    // Convert the registry variant's search paths to their short (8.3) form.
    bool shortSearchPaths;
    // Search paths of the wininit.ini variant, below the installation directory.
    const char* wininitJaxp;
    const char* wininitParser;
    RestartPageOpener openRestartPage;
};

// Defined once per program, with that program's variant.
bool CheckPendingInstallation();

// The check itself: true when a left-over move was found and the user was told.
bool RunPendingInstallationCheck(const PendingInstallationVariant& variant);

// Openers: through ShellExecuteA linked to the program, or through SHELL32.DLL
// loaded at run time with the fallback message when it or the function is missing.
void OpenRestartPageLinked(const char* pagePath);
void OpenRestartPageThroughShellLibrary(const char* pagePath);

// The variants of the three programs, one file each so that a program links only its own opener.
extern const PendingInstallationVariant serverPendingCheck;
extern const PendingInstallationVariant serviceLauncherPendingCheck;
extern const PendingInstallationVariant standaloneLauncherPendingCheck;

extern const char* const pendingInstallationMessage;
