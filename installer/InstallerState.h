// The installer state: what the library keeps while the installer host has it loaded.
#pragma once

#include <windows.h>

// One set per loaded copy of the library, written and read on the host's window thread only.
struct InstallerState {
    // The host operations table that AdvancedEntry received; used without a test.
    FARPROC* hostOperations;
    // This library's module, recorded by DllMain; its resources hold the progress window.
    HINSTANCE instance;
    // Set until EntryPoint1 finds Windows 95/98/Me, so that a host that never calls it gets the
    // NT family's behaviour.
    bool ntFamily;
    // 3306 (MySQL) or 5432 (PostgreSQL), as the database page chose.
    DWORD databasePort;
    // The Vornat Server service was started by the installation.
    bool serverStarted;
    // A file move was left for the next restart of Windows.
    bool rebootRequired;
    // The pass-through toggles of pages 9 and 10.
    bool passThroughPage9;
    bool passThroughPage10;
};

extern InstallerState installerState;
