// Tool Help: CreateToolhelp32Snapshot and the walk of its processes with Process32First/Next.
//
// A snapshot holds the machine's process list as it was when it was taken (processlist.h);
// processes that start or end afterwards change nothing in it. Only TH32CS_SNAPPROCESS fills
// it: the thread, module and heap lists are never asked for here, and a snapshot without the
// process flag walks no process.
#include <windows.h>
#include <tlhelp32.h>

#include "handles.h"
#include "processlist.h"

#include <cstring>
#include <mutex>

namespace k32 {
namespace {

class SnapshotObject : public KernelObject {
  public:
    explicit SnapshotObject(std::vector<PROCESSENTRY32> entries) : entries_(std::move(entries)) {}

    // Fills the entry at the start of the walk or after the last one given.
    bool Give(bool first, PROCESSENTRY32& entry) {
        std::lock_guard<std::mutex> guard(lock_);
        if (first)
            next_ = 0;
        if (next_ >= entries_.size()) {
            SetLastError(ERROR_NO_MORE_FILES);
            return false;
        }
        DWORD size = entry.dwSize; // a caller's larger record keeps its size and the rest
        entry = entries_[next_++];
        entry.dwSize = size;
        return true;
    }

  private:
    std::mutex lock_;
    std::vector<PROCESSENTRY32> entries_;
    size_t next_ = 0;
};

PROCESSENTRY32 EntryFor(const host::MachineProcess& process) {
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = static_cast<DWORD>(process.pid);
    entry.cntThreads = process.threads;
    entry.th32ParentProcessID = static_cast<DWORD>(process.parent);
    entry.pcPriClassBase = PriorityClassBase(process.nice);
    std::string name = ToolhelpExeName(process);
    std::strncpy(entry.szExeFile, name.c_str(), MAX_PATH - 1);
    return entry;
}

BOOL Walk(HANDLE snapshot, LPPROCESSENTRY32 entry, bool first) {
    auto object = LookupHandleAs<SnapshotObject>(snapshot);
    if (!object)
        return FALSE;
    if (!entry) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (entry->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH); // the record of a caller built for another layout
        return FALSE;
    }
    return object->Give(first, *entry);
}

} // namespace
} // namespace k32

// th32ProcessID names the process of a module or heap list; the process list ignores it.
extern "C" HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
    (void)th32ProcessID;
    std::vector<PROCESSENTRY32> entries;
    if (dwFlags & TH32CS_SNAPPROCESS) {
        std::vector<host::MachineProcess> processes;
        if (!k32::ListProcesses(processes))
            return INVALID_HANDLE_VALUE;
        for (const auto& process : processes)
            entries.push_back(k32::EntryFor(process));
    }
    HANDLE snapshot = k32::InsertHandle(std::make_shared<k32::SnapshotObject>(std::move(entries)),
                                        (dwFlags & TH32CS_INHERIT) != 0);
    return snapshot ? snapshot : INVALID_HANDLE_VALUE;
}

extern "C" BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return k32::Walk(hSnapshot, lppe, true);
}

extern "C" BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return k32::Walk(hSnapshot, lppe, false);
}
