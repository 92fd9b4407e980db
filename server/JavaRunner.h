// Runs the Java server's main method in a JVM created inside this process.
#pragma once

#include <windows.h>

struct JavaRunOptions {
    HMODULE jvmLibrary;              // loaded from JVMDLL by the caller
    const char* classPath;
    const char* className;           // "/" between package parts, as FindClass takes it
    const char* const* extraOptions; // the options after the class path option
    int extraOptionCount;
    // Null: main gets a null array. Otherwise main gets arguments[1 ... argumentCount-1]
    // (the first, the service name, is left out).
    const char* const* arguments;
    int argumentCount;
};

// Returns when main returned without an exception; throws CError* otherwise.
// Creates the JVM, so it runs once per process, on the thread that is to own it.
void RunJavaServer(const JavaRunOptions& options);

// The JNI invocation arguments' options for the two forms, from the settings.
// The launcher form: RMIServer when set. The service form: the program name,
// RMIServer when set, then Option1 ... Option5 up to the first empty one.
int LauncherExtraOptions(const char** options);
int ServiceExtraOptions(const char** options);
