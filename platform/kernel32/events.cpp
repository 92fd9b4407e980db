// CreateEventA, OpenEventA, SetEvent and ResetEvent.
#include "events.h"

namespace k32 {

LocalEvent::LocalEvent(bool manualReset, bool initialState)
    : word_(Signal::Initial(initialState)), signal_(&word_, manualReset, false) {}

bool EventObject::Set() {
    const Signal* word = Word();
    if (word)
        word->Set();
    return word != nullptr;
}

bool EventObject::Reset() {
    const Signal* word = Word();
    if (word)
        word->Reset();
    return word != nullptr;
}

DWORD EventObject::Wait(DWORD timeoutMs) {
    const Signal* word = Word();
    return word ? word->Wait(timeoutMs) : WAIT_FAILED;
}

} // namespace k32

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                      BOOL bInitialState, LPCSTR lpName) {
    const bool inheritable = lpEventAttributes && lpEventAttributes->bInheritHandle;
    const bool manualReset = bManualReset != FALSE, initialState = bInitialState != FALSE;
    std::shared_ptr<k32::EventObject> event;
    bool existed = false;
    if (lpName && *lpName)
        event = k32::CreateNamedEvent(lpName, manualReset, initialState, existed);
    else
        event = std::make_shared<k32::LocalEvent>(manualReset, initialState);
    if (!event)
        return nullptr;
    HANDLE handle = k32::InsertHandle(std::move(event), inheritable);
    if (handle)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// The access mask is taken as it is: every holder of an event may wait on it and set it.
extern "C" HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    if (!lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!*lpName) {
        SetLastError(ERROR_FILE_NOT_FOUND); // "" names no event: CreateEventA makes it unnamed
        return nullptr;
    }
    std::shared_ptr<k32::EventObject> event = k32::OpenNamedEvent(lpName);
    return event ? k32::InsertHandle(std::move(event), bInheritHandle != FALSE) : nullptr;
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = k32::LookupHandleAs<k32::EventObject>(hEvent);
    return event && event->Set();
}

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = k32::LookupHandleAs<k32::EventObject>(hEvent);
    return event && event->Reset();
}
