// The process heap: HeapAlloc, HeapReAlloc, HeapFree and HeapSize over the C heap.
//
// A process has the one heap GetProcessHeap names; there is no HeapCreate. Each block carries
// its requested size in a header before it, so HeapSize tells what was asked for and a grown
// block zeroes exactly the bytes it gained. A failed allocation returns NULL and leaves a block
// being reallocated as it was; HEAP_GENERATE_EXCEPTIONS raises nothing here.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// The handle of the process heap: an address no block can have.
char processHeap;

// Before every block; its size keeps the block aligned as malloc's blocks are.
struct alignas(16) BlockHeader {
    SIZE_T size;
    DWORD tag;
};
constexpr DWORD kBlockTag = 0x48656170; // "Heap"

BlockHeader* HeaderOf(LPCVOID block) {
    auto* header = reinterpret_cast<BlockHeader*>(const_cast<LPVOID>(block)) - 1;
    return header->tag == kBlockTag ? header : nullptr;
}

bool IsProcessHeap(HANDLE heap) {
    if (heap == &processHeap)
        return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

bool TooLarge(SIZE_T bytes) {
    return bytes > SIZE_T(-1) / 2 - sizeof(BlockHeader);
}

LPVOID OutOfMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

} // namespace

extern "C" HANDLE WINAPI GetProcessHeap(void) {
    return &processHeap;
}

extern "C" LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (!IsProcessHeap(hHeap))
        return nullptr;
    if (TooLarge(dwBytes))
        return OutOfMemory();
    void* raw = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, sizeof(BlockHeader) + dwBytes)
                                             : std::malloc(sizeof(BlockHeader) + dwBytes);
    if (!raw)
        return OutOfMemory();
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = dwBytes;
    header->tag = kBlockTag;
    return header + 1;
}

extern "C" LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    if (!IsProcessHeap(hHeap))
        return nullptr;
    BlockHeader* header = lpMem ? HeaderOf(lpMem) : nullptr;
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SIZE_T old = header->size;
    if ((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) && dwBytes > old)
        return OutOfMemory(); // a block grows only by moving
    if (TooLarge(dwBytes))
        return OutOfMemory();
    if (dwBytes > old || !(dwFlags & HEAP_REALLOC_IN_PLACE_ONLY)) {
        void* raw = std::realloc(header, sizeof(BlockHeader) + dwBytes);
        if (!raw)
            return OutOfMemory();
        header = static_cast<BlockHeader*>(raw);
    }
    header->size = dwBytes;
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old)
        std::memset(reinterpret_cast<BYTE*>(header + 1) + old, 0, dwBytes - old);
    return header + 1;
}

extern "C" BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    if (!IsProcessHeap(hHeap))
        return FALSE;
    if (!lpMem)
        return TRUE;
    BlockHeader* header = HeaderOf(lpMem);
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::free(header);
    return TRUE;
}

extern "C" SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
    if (!IsProcessHeap(hHeap))
        return SIZE_T(-1);
    BlockHeader* header = lpMem ? HeaderOf(lpMem) : nullptr;
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SIZE_T(-1);
    }
    return header->size;
}
