// CreateThread, ExitThread, GetExitCodeThread and the calling thread's handle and id.
#include "threads.h"

#include <climits>
#include <pthread.h>
#include <unistd.h>

namespace k32 {
namespace {

constexpr DWORD kCreateSuspended = 0x00000004;
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

thread_local std::shared_ptr<ThreadObject> currentThread;
// The code the thread ends with once it unwinds: its start routine's result or ExitThread's.
thread_local DWORD endingCode = 0;

struct StartBlock {
    std::shared_ptr<ThreadObject> thread;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

// Ends the thread's object however the thread leaves: a return, or ExitThread's
// unwinding of the stack.
struct EndOnExit {
    ThreadObject& thread;
    ~EndOnExit() { thread.End(endingCode); }
};

void* RunThread(void* raw) {
    StartBlock block = std::move(*static_cast<StartBlock*>(raw));
    delete static_cast<StartBlock*>(raw);
    currentThread = block.thread;
    block.thread->Started(GetCurrentThreadId());
    EndOnExit end{*block.thread};
    endingCode = block.start(block.parameter);
    return nullptr;
}

bool StartHostThread(std::unique_ptr<StartBlock> block, SIZE_T stackSize) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // As on Windows, a size below the default leaves the default: it only commits less there.
    size_t standard = 0;
    pthread_attr_getstacksize(&attributes, &standard);
    if (stackSize > standard) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        pthread_attr_setstacksize(&attributes, (stackSize + page - 1) / page * page);
    }
    pthread_t thread;
    int err = pthread_create(&thread, &attributes, RunThread, block.get());
    pthread_attr_destroy(&attributes);
    if (err == 0)
        block.release(); // the thread owns it now
    return err == 0;
}

} // namespace

DWORD ThreadObject::ExitCode() const {
    if (!(ended_.load(std::memory_order_acquire) & 1))
        return STILL_ACTIVE;
    return exitCode_.load(std::memory_order_acquire);
}

DWORD ThreadObject::Id() {
    Running().Wait(INFINITE);
    return id_.load(std::memory_order_acquire);
}

void ThreadObject::Started(DWORD id) {
    id_.store(id, std::memory_order_release);
    Running().Set();
}

void ThreadObject::End(DWORD exitCode) {
    exitCode_.store(exitCode, std::memory_order_release);
    Ended().Set();
}

std::shared_ptr<ThreadObject> CurrentThreadObject() {
    if (!currentThread)
        currentThread = std::make_shared<ThreadObject>(GetCurrentThreadId());
    return currentThread;
}

} // namespace k32

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                      LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                      DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dwCreationFlags & k32::kCreateSuspended) {
        SetLastError(ERROR_NOT_SUPPORTED); // there is no ResumeThread to let it go
        return nullptr;
    }
    auto thread = std::make_shared<k32::ThreadObject>();
    const bool inheritable = lpThreadAttributes && lpThreadAttributes->bInheritHandle;
    HANDLE handle = k32::InsertHandle(thread, inheritable);
    if (!handle)
        return nullptr;
    auto block =
        std::make_unique<k32::StartBlock>(k32::StartBlock{thread, lpStartAddress, lpParameter});
    if (!k32::StartHostThread(std::move(block), dwStackSize)) {
        k32::RemoveHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId)
        *lpThreadId = thread->Id();
    return handle;
}

extern "C" void WINAPI ExitThread(DWORD dwExitCode) {
    k32::endingCode = dwExitCode;
    pthread_exit(nullptr); // unwinds the stack: EndOnExit ends the thread's object
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    std::shared_ptr<k32::ThreadObject> thread =
        hThread == k32::kCurrentThreadPseudoHandle
            ? k32::CurrentThreadObject()
            : k32::LookupHandleAs<k32::ThreadObject>(hThread);
    if (!thread)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *lpExitCode = thread->ExitCode();
    return TRUE;
}

extern "C" HANDLE WINAPI GetCurrentThread(void) {
    return k32::kCurrentThreadPseudoHandle;
}

extern "C" DWORD WINAPI GetCurrentThreadId(void) {
    static thread_local DWORD id = static_cast<DWORD>(gettid());
    return id;
}
