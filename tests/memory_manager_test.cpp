// The memory manager's pool order, heap fall-back and release at shut-down.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/platform/sys_memory.h"

namespace {

class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages.Init("/nonexistent-folder", "MemoryTest");  // no log needed
        memory.Init(&messages);
    }
    void TearDown() override {
        memory.Shutdown();
        messages.Shutdown();
    }
    CMessageManager messages;
    CMemoryManager memory;
};

TEST_F(MemoryManagerTest, PoolIsFirstFitInCreationOrder) {
    void* a = memory.Allocate(100, true);
    void* b = memory.Allocate(100, true);
    void* c = memory.Allocate(100, true);
    void* d = memory.Allocate(100, true);
    // Three 4 MiB blocks, then the first 2 MiB one: each lent block is at
    // least as large as the pool entry it stands for.
    for (void* p : {a, b, c}) static_cast<char*>(p)[(4 << 20) - 1] = 1;
    static_cast<char*>(d)[(2 << 20) - 1] = 1;
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kPoolBlocks);
    // A freed pooled block is lent again.
    memory.Free(b);
    EXPECT_EQ(memory.Allocate(10, true), b);
}

// Pooled blocks given back keep their pages until ReleaseUnused, which gives
// back what their borrowers asked for (the pages then read as zeros); a block
// still lent keeps its bytes.
TEST_F(MemoryManagerTest, PoolPagesGoBackAtReleaseUnusedOnlyWhenGivenBack) {
    const size_t size = 256 << 10;
    auto* given = static_cast<unsigned char*>(memory.Allocate(size, true));
    auto* kept = static_cast<unsigned char*>(memory.Allocate(size, true));
    memset(given, 0xAB, size);
    memset(kept, 0xCD, size);
    memory.Free(given);
    EXPECT_EQ(given[size / 2], 0xAB);   // nothing went back yet
    memory.ReleaseUnused();
    size_t left = 0, changed = 0;
    for (size_t i = 4096; i < size - 4096; ++i) left += given[i] != 0;
    for (size_t i = 0; i < size; ++i) changed += kept[i] != 0xCD;
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(changed, 0u);
    // Lent again, the block is the same one.
    EXPECT_EQ(memory.Allocate(10, true), given);
}

// Released pages read as zeros; bytes on the partial pages at either end,
// and everything outside the range, keep their values.
namespace {
size_t PageSize() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return size_t(sysconf(_SC_PAGESIZE));
#endif
}
}  // namespace

TEST(ReleasePagesTest, OnlyWholePagesInsideTheRangeAreCleared) {
    const size_t page = PageSize();
    struct Case {
        size_t from, length;
    } cases[] = {
        {0, 4 * page},               // page-aligned: four whole pages
        {100, 3 * page},             // both ends partial: two whole pages
        {page - 1, page + 2},        // a whole page with one byte either side
        {10, page - 20},             // inside one page: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::vector<unsigned char> storage(6 * page);
        unsigned char* base = storage.data();
        unsigned char* aligned = base + (page - reinterpret_cast<uintptr_t>(base) % page) % page;
        std::fill(base, base + storage.size(), 0xAB);
        unsigned char* from = aligned + c.from;
        Sys_ReleasePages(from, c.length);
        const size_t firstWhole = (c.from + page - 1) / page * page, endWhole = (c.from + c.length) / page * page;
        for (size_t i = 0; aligned + i < base + storage.size(); ++i) {
            const bool cleared = i >= firstWhole && i < endWhole;
            if (aligned[i] != (cleared ? 0 : 0xAB)) FAIL() << "byte " << i << " is " << int(aligned[i]);
        }
        for (unsigned char* p = base; p < aligned; ++p) ASSERT_EQ(*p, 0xAB);
    }
}

TEST_F(MemoryManagerTest, LargeOrPlainRequestsUseTheHeap) {
    void* big = memory.Allocate(5 << 20, true);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kPoolBlocks + 1);
    memory.Free(big);
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kPoolBlocks);
    void* plain = memory.Allocate(16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plain) % 16, 0u);
    memory.Free(nullptr);  // nothing happens
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kPoolBlocks + 1);
}

// A zeroed block reads zero even where the heap hands back memory that a freed
// block had filled, small or large.
TEST_F(MemoryManagerTest, ZeroedBlocksReadZero) {
    for (size_t size : {size_t(200), size_t(3) << 20}) {
        SCOPED_TRACE(size);
        auto* used = static_cast<unsigned char*>(memory.Allocate(size));
        memset(used, 0xFF, size);
        memory.Free(used);
        auto* zeroed = static_cast<unsigned char*>(memory.AllocateZeroed(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(zeroed) % 16, 0u);
        size_t nonzero = 0;
        for (size_t i = 0; i < size; ++i) nonzero += zeroed[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        memory.Free(zeroed);
    }
}

TEST_F(MemoryManagerTest, ShutdownReleasesEverything) {
    for (int i = 0; i < 100; ++i) memory.Allocate(size_t(i + 1));
    memory.Shutdown();
    EXPECT_EQ(memory.GetLiveBlockCount(), 0);
    memory.Free(reinterpret_cast<void*>(0x1000));  // after shut-down: ignored
    memory.Init(&messages);
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kPoolBlocks);
}

TEST_F(MemoryManagerTest, FullTableIsFatal) {
    for (int i = CMemoryManager::kPoolBlocks; i < CMemoryManager::kTableSlots; ++i) memory.Allocate(1);
    EXPECT_THROW(memory.Allocate(1), SFatalErrorExceptionStruct);
}

// Slots freed anywhere in a full table, in any order, are all found again
// before the table is full once more.
TEST_F(MemoryManagerTest, FreedSlotsAreTakenAgain) {
    std::vector<void*> blocks;
    for (int i = CMemoryManager::kPoolBlocks; i < CMemoryManager::kTableSlots; ++i) blocks.push_back(memory.Allocate(1));
    const size_t freed[] = {40000, 7, 0, 65000, 12345, blocks.size() - 1};
    for (size_t i : freed) memory.Free(blocks[i]);
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kTableSlots - 6);
    for (size_t k = 0; k < std::size(freed); ++k) EXPECT_NO_THROW(memory.Allocate(1)) << k;
    EXPECT_EQ(memory.GetLiveBlockCount(), CMemoryManager::kTableSlots);
    EXPECT_THROW(memory.Allocate(1), SFatalErrorExceptionStruct);
}

}  // namespace
