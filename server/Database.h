// Choosing, starting, awaiting and stopping the database server.
#pragma once

#include <windows.h>

enum DatabaseKind { NoDatabase = 0, MySQLDatabase = 1, PostgreSQLDatabase = 2 };

extern int activeDatabase;

// The sockets library the probe loads: "WSOCK32.DLL" in VornatServer, "WS2_32.DLL"
// in VornatService; each program defines it.
extern const char* const socketLibraryName;

void ChooseDatabase();  // throws CError*
void StartDatabase();   // throws CError*; starts mysqld for MySQL only
void WaitForDatabase(); // up to 30 s for the database port; never fails
// Runs mysqladmin shutdown for MySQL only; failures are not reported. A server started
// but not yet listening ignores mysqladmin and would be left running, so a stop after
// a start that failed before the port wait waits for the port first.
void StopDatabase();

// One connection attempt on 127.0.0.1; true also when the test cannot be made.
bool ProbeLocalPort(DWORD port);
