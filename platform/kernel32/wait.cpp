// WaitForSingleObject: every waitable object answers for itself.
#include "process.h"
#include "threads.h"

namespace {

// The object behind a handle, the pseudo handles of the calling thread and process included.
std::shared_ptr<k32::KernelObject> Waitable(HANDLE handle) {
    if (handle == GetCurrentThread())
        return k32::CurrentThreadObject();
    if (handle == GetCurrentProcess())
        return k32::CurrentProcessObject();
    return k32::LookupHandle(handle);
}

} // namespace

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    std::shared_ptr<k32::KernelObject> object = Waitable(hHandle);
    return object ? object->Wait(dwMilliseconds) : WAIT_FAILED;
}
