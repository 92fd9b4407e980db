// VornatServer's stop: the Ctrl+C to the Java server, the error report and the database stop.
//
// The JVM ends the process with exit() as soon as it has handled the Ctrl+C,
// often before the pause that is meant to give it time, and a process without a
// JVM may be ended by the default console handler. Either way the error must
// still be shown and the database server stopped: FinishStop runs once, from the
// main thread or, when the process is being ended under it, from the exit.
#pragma once

#include "CError.h"

// Reports the error in a message box and deletes it.
void ShowError(CError* error);

// Registers the exit guard; call before anything can end the process.
void GuardStopAtExit();

// Keeps the error (may be null) for FinishStop, then sends the Ctrl+C console event.
void BeginStop(CError* error);

// Shows the kept error and stops the database server, once; waits while another
// thread is doing it.
void FinishStop();
