// Runs the Java server's main method in a JVM created inside this process.
#pragma once

#include <windows.h>

struct JavaRunOptions {
    HMODULE jvmLibrary; // loaded from JVMDLL by the caller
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

// Makes Home the current directory and loads JVMDLL; throws CError* when it cannot be loaded.
HMODULE LoadJvmLibrary();

// The options of the launcher form (RMIServer when set) or of the service form
// (the program name, RMIServer when set, then Option1 ... Option5 up to the first
// empty one), from the settings. extraOptions has room for maximumExtraOptions.
const int maximumExtraOptions = 7;
JavaRunOptions LauncherRunOptions(HMODULE jvmLibrary, const char** extraOptions);
JavaRunOptions ServiceRunOptions(HMODULE jvmLibrary, const char** extraOptions, int argumentCount,
                                 const char* const* arguments);
