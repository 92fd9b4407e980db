// Ending the installation's programs: a polite shutdown of the server first, then the rest.
//
// A process is the installation's when its program's file name is the name of a file below one
// of the installation's folders (Tool Help gives the base name on the NT family and the full path
// on the Windows 95 family, so the base name of either is compared).
#include "ProgramEnd.h"

#include "FolderWalk.h"
#include "SetupLog.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cctype>
#include <set>

namespace setup {
namespace {

const char kShutdownEventName[] = "VornatShutdownEvent";
// How long the programs have to end after the shutdown event, and how often they are counted.
const DWORD kShutdownLimitMs = 60000;
const DWORD kPollMs = 250;
// How many times the remaining programs are ended: one may still be starting a child.
const int kEndRounds = 8;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return Lower(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CollectFileNames(const std::string& folder, std::set<std::string>& names) {
    WalkFolder(folder, [&](const std::string& path, bool isFolder) {
        if (!isFolder) {
            names.insert(BaseName(path));
            names.insert(BaseName(path) + ".exe"); // a program run without its extension
        }
        return true;
    });
}

// The ids of the running processes whose program is one of the names (all with no names),
// except this one and the spared.
std::vector<DWORD> RunningPrograms(const std::set<std::string>& names,
                                   const std::set<DWORD>& spared) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        const DWORD id = entry.th32ProcessID;
        if (id != GetCurrentProcessId() && !spared.count(id) &&
            (names.empty() || names.count(BaseName(entry.szExeFile))))
            ids.push_back(id);
    }
    CloseHandle(snapshot);
    return ids;
}

void AskServerToShutDown(const std::set<std::string>& names, const std::set<DWORD>& spared) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, kShutdownEventName);
    if (!event)
        return;
    LogLine("asking the running server to shut down");
    SetEvent(event);
    CloseHandle(event);
    for (DWORD waited = 0; waited < kShutdownLimitMs && !RunningPrograms(names, spared).empty();
         waited += kPollMs)
        Sleep(kPollMs);
}

void EndProcess(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process)
        return;
    LogLine("ending the process " + std::to_string(id));
    if (TerminateProcess(process, 1))
        WaitForSingleObject(process, kShutdownLimitMs);
    CloseHandle(process);
}

} // namespace

std::set<DWORD> RunningProcesses() {
    const std::vector<DWORD> ids = RunningPrograms({}, {});
    std::set<DWORD> running(ids.begin(), ids.end());
    running.insert(GetCurrentProcessId());
    return running;
}

void EndInstallationPrograms(const std::vector<std::string>& folders,
                             std::vector<std::string>& left, const std::set<DWORD>& spared) {
    std::set<std::string> names;
    for (const auto& folder : folders)
        CollectFileNames(folder, names);
    if (names.empty())
        return;
    AskServerToShutDown(names, spared);
    for (int round = 0; round < kEndRounds; ++round) {
        const std::vector<DWORD> running = RunningPrograms(names, spared);
        if (running.empty())
            return;
        for (DWORD id : running)
            EndProcess(id);
        Sleep(kPollMs);
    }
    for (DWORD id : RunningPrograms(names, spared))
        left.push_back("the process " + std::to_string(id) + " cannot be ended");
}

} // namespace setup
