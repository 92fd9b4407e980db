// The process's handle table: every kernel object the product holds a HANDLE to.
//
// A HANDLE is a small multiple of 4, as on Windows; the table owns one
// reference to the object for each handle. Objects that can be waited on
// implement Wait; those that stand for a host descriptor report it, so that
// process creation can pass inheritable handles on.
#pragma once

#include <windows.h>

#include <memory>

namespace k32 {

class KernelObject {
  public:
    virtual ~KernelObject() = default;
    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (with the last error set).
    virtual DWORD Wait(DWORD timeoutMs);
    // The host descriptor behind the object, or -1.
    virtual int HostDescriptor() const { return -1; }
};

// Adds a handle for the object; NULL (ERROR_NOT_ENOUGH_MEMORY) when the table is full.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object, bool inheritable = false);

// The object behind a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Removes the handle; false with ERROR_INVALID_HANDLE when there is none.
bool RemoveHandle(HANDLE handle);

bool IsInheritable(HANDLE handle);
bool SetInheritable(HANDLE handle, bool inheritable);

// Visits every inheritable handle (for process creation).
template <class F> void ForEachInheritable(F&& visit);
void ForEachInheritableObject(void (*visit)(KernelObject&, void*), void* context);

template <class F> void ForEachInheritable(F&& visit) {
    ForEachInheritableObject([](KernelObject& o, void* c) { (*static_cast<F*>(c))(o); }, &visit);
}

} // namespace k32
