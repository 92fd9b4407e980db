// The table of SC_HANDLEs: each handle is the address of its record, known only while open.
#include "service_handles.h"

#include <mutex>
#include <set>

namespace advapi {
namespace {

struct HandleTable {
    std::mutex lock;
    std::set<ScHandleRecord*> open;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable; // outlives static destructors
    return *table;
}

bool Find(SC_HANDLE handle, bool manager, ScHandleRecord& record) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.open.find(reinterpret_cast<ScHandleRecord*>(handle));
    if (it == t.open.end() || (*it)->isManager != manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    record = **it;
    return true;
}

} // namespace

SC_HANDLE NewScHandle(const ScHandleRecord& record) {
    auto* copy = new ScHandleRecord(record);
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.open.insert(copy);
    return reinterpret_cast<SC_HANDLE>(copy);
}

bool FindManagerHandle(SC_HANDLE handle, ScHandleRecord& record) {
    return Find(handle, true, record);
}

bool FindServiceHandle(SC_HANDLE handle, ScHandleRecord& record) {
    return Find(handle, false, record);
}

bool CloseScHandle(SC_HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.open.find(reinterpret_cast<ScHandleRecord*>(handle));
    if (it == t.open.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    delete *it;
    t.open.erase(it);
    return true;
}

} // namespace advapi
