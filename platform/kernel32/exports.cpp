// Export tables of KERNEL32 and of the process-status libraries PSAPI and VDMDBG.
#include "builtin.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <vdmdbg.h>

namespace k32 {

// Every function of KERNEL32 that the platform provides, so that a program finds by name what
// it could link, as on Windows. A machine of version nt4 hides the Tool Help functions, which
// NT 4.0's KERNEL32 lacks (host/machine.h).
const ExportTable& Kernel32Exports() {
    static const ExportTable table{
        W32_EXPORT(AllocConsole),
        W32_EXPORT(CloseHandle),
        W32_EXPORT(CopyFileA),
        W32_EXPORT(CreateDirectoryA),
        W32_EXPORT(CreateEventA),
        W32_EXPORT(CreateFileA),
        W32_EXPORT(CreateProcessA),
        W32_EXPORT(CreateThread),
        W32_EXPORT(CreateToolhelp32Snapshot),
        W32_EXPORT(DeleteFileA),
        W32_EXPORT(ExitProcess),
        W32_EXPORT(ExitThread),
        W32_EXPORT(FindClose),
        W32_EXPORT(FindFirstFileA),
        W32_EXPORT(FindNextFileA),
        W32_EXPORT(FindResourceA),
        W32_EXPORT(FindResourceExA),
        W32_EXPORT(FlushFileBuffers),
        W32_EXPORT(FormatMessageA),
        W32_EXPORT(FreeConsole),
        W32_EXPORT(FreeLibrary),
        W32_EXPORT(FreeResource),
        W32_EXPORT(GenerateConsoleCtrlEvent),
        W32_EXPORT(GetCommandLineA),
        W32_EXPORT(GetConsoleWindow),
        W32_EXPORT(GetCurrentDirectoryA),
        W32_EXPORT(GetCurrentProcess),
        W32_EXPORT(GetCurrentProcessId),
        W32_EXPORT(GetCurrentThread),
        W32_EXPORT(GetCurrentThreadId),
        W32_EXPORT(GetEnvironmentVariableA),
        W32_EXPORT(GetExitCodeProcess),
        W32_EXPORT(GetExitCodeThread),
        W32_EXPORT(GetFileAttributesA),
        W32_EXPORT(GetFileSize),
        W32_EXPORT(GetComputerNameA),
        W32_EXPORT(GetFullPathNameA),
        W32_EXPORT(GetLastError),
        W32_EXPORT(GetModuleFileNameA),
        W32_EXPORT(GetModuleHandleA),
        W32_EXPORT(GetPrivateProfileStringA),
        W32_EXPORT(GetProcAddress),
        W32_EXPORT(GetProcessHeap),
        W32_EXPORT(GetShortPathNameA),
        W32_EXPORT(GetStartupInfoA),
        W32_EXPORT(GetStdHandle),
        W32_EXPORT(GetSystemDirectoryA),
        W32_EXPORT(GetTempPathA),
        W32_EXPORT(GetTickCount),
        W32_EXPORT(GetVersionExA),
        W32_EXPORT(GetWindowsDirectoryA),
        W32_EXPORT(GlobalAlloc),
        W32_EXPORT(GlobalFree),
        W32_EXPORT(HeapAlloc),
        W32_EXPORT(HeapFree),
        W32_EXPORT(HeapReAlloc),
        W32_EXPORT(HeapSize),
        W32_EXPORT(InterlockedCompareExchange),
        W32_EXPORT(InterlockedDecrement),
        W32_EXPORT(InterlockedExchange),
        W32_EXPORT(InterlockedExchangeAdd),
        W32_EXPORT(InterlockedIncrement),
        W32_EXPORT(LoadLibraryA),
        W32_EXPORT(LoadResource),
        W32_EXPORT(LocalAlloc),
        W32_EXPORT(LocalFree),
        W32_EXPORT(LockResource),
        W32_EXPORT(lstrcatA),
        W32_EXPORT(lstrcmpA),
        W32_EXPORT(lstrcmpiA),
        W32_EXPORT(lstrcpyA),
        W32_EXPORT(lstrcpynA),
        W32_EXPORT(lstrlenA),
        W32_EXPORT(MoveFileA),
        W32_EXPORT(MoveFileExA),
        W32_EXPORT(MulDiv),
        W32_EXPORT(OpenEventA),
        W32_EXPORT(OpenProcess),
        W32_EXPORT(Process32First),
        W32_EXPORT(Process32Next),
        W32_EXPORT(QueryPerformanceCounter),
        W32_EXPORT(QueryPerformanceFrequency),
        W32_EXPORT(ReadFile),
        W32_EXPORT(RemoveDirectoryA),
        W32_EXPORT(ResetEvent),
        W32_EXPORT(SetConsoleCtrlHandler),
        W32_EXPORT(SetCurrentDirectoryA),
        W32_EXPORT(SetEndOfFile),
        W32_EXPORT(SetEnvironmentVariableA),
        W32_EXPORT(SetEvent),
        W32_EXPORT(SetFileAttributesA),
        W32_EXPORT(SetFilePointer),
        W32_EXPORT(SetHandleInformation),
        W32_EXPORT(SetLastError),
        W32_EXPORT(SetStdHandle),
        W32_EXPORT(SizeofResource),
        W32_EXPORT(Sleep),
        W32_EXPORT(TerminateProcess),
        W32_EXPORT(WaitForSingleObject),
        W32_EXPORT(WriteFile),
        W32_EXPORT(WritePrivateProfileStringA),
    };
    return table;
}

// The NT family's libraries: a 95/98/Me machine has neither (host/machine.h).
const ExportTable& PsapiExports() {
    static const ExportTable table{W32_EXPORT(EnumProcesses), W32_EXPORT(EnumProcessModules),
                                   W32_EXPORT(GetModuleBaseNameA)};
    return table;
}

const ExportTable& VdmdbgExports() {
    static const ExportTable table{W32_EXPORT(VDMEnumTaskWOWEx)};
    return table;
}

} // namespace k32
