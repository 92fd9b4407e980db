// The handle table and CloseHandle.
#include "handles.h"

#include <mutex>
#include <unordered_map>

namespace k32 {
namespace {

struct Entry {
    std::shared_ptr<KernelObject> object;
    bool inheritable;
};

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, Entry> entries;
    uintptr_t next = 4;
};

Table& TheTable() {
    static Table* table = new Table; // lives until the process ends, past static destructors
    return *table;
}

} // namespace

DWORD KernelObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object, bool inheritable) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.entries[value] = Entry{std::move(object), inheritable};
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.entries.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.object;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> released; // destroyed outside the lock
    Table& t = TheTable();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        released = std::move(it->second.object);
        t.entries.erase(it);
    }
    return true;
}

bool IsInheritable(HANDLE handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    return it != t.entries.end() && it->second.inheritable;
}

bool SetInheritable(HANDLE handle, bool inheritable) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.entries.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    it->second.inheritable = inheritable;
    return true;
}

void ForEachInheritableObject(void (*visit)(KernelObject&, void*), void* context) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto& [value, entry] : t.entries)
        if (entry.inheritable)
            visit(*entry.object, context);
}

} // namespace k32

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    // The pseudo handles of the current process (-1) and thread (-2) are in no table;
    // Windows lets them be closed, with no effect.
    if (hObject == reinterpret_cast<HANDLE>(-1) || hObject == reinterpret_cast<HANDLE>(-2))
        return TRUE;
    return k32::RemoveHandle(hObject);
}

extern "C" BOOL WINAPI SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags) {
    if (!(dwMask & HANDLE_FLAG_INHERIT))
        return k32::LookupHandle(hObject) != nullptr;
    return k32::SetInheritable(hObject, (dwFlags & HANDLE_FLAG_INHERIT) != 0);
}
