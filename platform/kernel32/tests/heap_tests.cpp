// The process heap: zeroed and plain blocks, growth that keeps contents, sizes, frees, lookup.
#include <windows.h>

#include "testmachine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

bool AllBytes(const void* block, SIZE_T size, BYTE value) {
    const BYTE* bytes = static_cast<const BYTE*>(block);
    for (SIZE_T i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

TEST(Heap, ZeroedBlocksOfEverySizeKeepTheirSize) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(GetProcessHeap(), heap) << "one heap a process";
    for (SIZE_T size :
         {SIZE_T(0), SIZE_T(1), SIZE_T(15), SIZE_T(16), SIZE_T(4096), SIZE_T(100000)}) {
        // Dirty the C heap first, so that a block that is zeroed by chance does not pass.
        std::vector<void*> dirty;
        for (int i = 0; i < 4; ++i) {
            dirty.push_back(HeapAlloc(heap, 0, size + 1));
            std::memset(dirty.back(), 0xA5, size + 1);
        }
        for (void* block : dirty)
            EXPECT_TRUE(HeapFree(heap, 0, block));
        BYTE* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << "aligned as Windows' blocks";
        EXPECT_TRUE(AllBytes(block, size, 0)) << size;
        EXPECT_EQ(HeapSize(heap, 0, block), size) << "the size asked for, not the one given";
        EXPECT_TRUE(HeapFree(heap, 0, block));
    }
}

TEST(Heap, ReallocationKeepsContentsAndZeroesOnlyWhatItGains) {
    HANDLE heap = GetProcessHeap();
    BYTE* block = static_cast<BYTE*>(HeapAlloc(heap, 0, 16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 16);
    block = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 64 * 1024));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, block), SIZE_T(64 * 1024));
    EXPECT_TRUE(AllBytes(block, 16, 0x5A)) << "the old bytes move with the block";
    EXPECT_TRUE(AllBytes(block + 16, 64 * 1024 - 16, 0)) << "the gained bytes are zero";
    // Shrinking in place keeps the address and the remaining bytes.
    BYTE* same = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 8));
    EXPECT_EQ(same, block);
    EXPECT_EQ(HeapSize(heap, 0, block), SIZE_T(8));
    EXPECT_TRUE(AllBytes(block, 8, 0x5A));
    // Growing by 1 MiB with HEAP_REALLOC_IN_PLACE_ONLY fails and leaves the block as it was.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 1 << 20), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, block), SIZE_T(8));
    EXPECT_TRUE(AllBytes(block, 8, 0x5A));
    EXPECT_TRUE(HeapFree(heap, 0, block));
}

TEST(Heap, FailuresReturnNullAndKeepTheBlock) {
    HANDLE heap = GetProcessHeap();
    EXPECT_TRUE(HeapFree(heap, 0, nullptr)) << "freeing nothing succeeds";
    EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 16), nullptr);
    void* block = HeapAlloc(heap, 0, 32);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "kept", 5);
    EXPECT_EQ(HeapAlloc(heap, 0, SIZE_T(-1) - 8), nullptr);
    EXPECT_EQ(HeapReAlloc(heap, 0, block, SIZE_T(-1) - 8), nullptr);
    EXPECT_STREQ(static_cast<char*>(block), "kept");
    EXPECT_EQ(HeapSize(heap, 0, block), SIZE_T(32));
    int notAHeap = 0;
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(&notAHeap, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(HeapFree(heap, 0, block));
}

TEST(Heap, ProgramsFindTheFunctionsByName) {
    w32test::TestMachine machine;
    HMODULE kernel = LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    using GetHeap = HANDLE(WINAPI*)();
    using Alloc = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
    using Free = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
    auto getHeap = reinterpret_cast<GetHeap>(GetProcAddress(kernel, "GetProcessHeap"));
    auto alloc = reinterpret_cast<Alloc>(GetProcAddress(kernel, "HeapAlloc"));
    auto free = reinterpret_cast<Free>(GetProcAddress(kernel, "HeapFree"));
    ASSERT_TRUE(getHeap && alloc && free);
    EXPECT_NE(GetProcAddress(kernel, "HeapReAlloc"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "HeapSize"), nullptr);
    void* block = alloc(getHeap(), HEAP_ZERO_MEMORY, 24);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytes(block, 24, 0));
    EXPECT_TRUE(free(getHeap(), 0, block));
}

} // namespace
