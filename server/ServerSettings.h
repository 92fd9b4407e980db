// The server settings read from the registry, shared by VornatServer and VornatService.
#pragma once

#include "InstallationKey.h"

#include <windows.h>

extern const char* const serverSettingsKey; // SOFTWARE\Ulmanor Software\Vornat\Server

// One field per value, each as large as the most the registry may deliver.
struct ServerSettings {
    char LogFile[MAX_PATH];
    char ErrorFile[MAX_PATH];
    char ServiceName[100];
    char JVMDLL[MAX_PATH];
    char ClassPath[4096];
    char ClassName[100];
    char Home[MAX_PATH];
    char RMIServer[MAX_PATH];
    char DatabaseDirectory[MAX_PATH]; // MySQLBin or PostgreSQLBin
    char Option[5][100];              // Option1 ... Option5
};

// The program's settings, empty until read.
extern ServerSettings settings;

// Reads one value of the server key into buffer; throws CError* on failure, with
// the registry function's status as the code.
void ReadServerSetting(const char* name, char* buffer, DWORD capacity);

// Reads what the Java runner needs, in this order: JVMDLL, ClassPath, ClassName, Home and
// RMIServer; throws CError* at the first that cannot be read.
void ReadJavaServerSettings();

// Reads LogFile, creates the file empty and makes it the process's standard output
// and error, so that everything the Java server prints lands there. The handle is
// not checked; throws CError* when the setting cannot be read.
HANDLE RedirectOutputToLogFile();

// Reads a REG_DWORD of the installation key into value, which keeps its default
// when the key or the value is missing.
void ReadInstallationNumber(const char* name, DWORD* value);
