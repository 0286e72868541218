#pragma once
// The engine's allocator for managers' tables and loaders' scratch buffers.
//
// Every block is recorded in a table of 65536 slots, so it can be freed by its
// data pointer alone and whatever is left is released at Shutdown. Nine large
// pooled blocks (4, 4, 4, 2, 2, 1, 1 MiB, 512, 512 KiB) live for the whole run
// and are lent whole to pool requests, first fit in creation order; a pooled
// block given back keeps its place, and ReleaseUnused returns the pages its
// borrowers asked for to the system (its contents are not kept). Until then
// the next borrower finds those pages in place: a run of loads does not
// fault the same pages in again for every file. A full
// table or an exhausted heap is fatal: Allocate never returns null.

#include <cstddef>
#include <cstdint>

class CMessageManager;

class CMemoryManager {
public:
    static constexpr int kTableSlots = 65536;
    static constexpr int kPoolBlocks = 9;

    struct SBlockHeader {
        int32_t  slot;
        uint32_t size;
        uint8_t  pooled;
        uint8_t  free;
        uint32_t lent;   // a pooled block's most bytes asked for since its pages last went back
    };

    CMemoryManager();
    ~CMemoryManager();

    void  Init(CMessageManager* messages);
    void  Shutdown();
    void* Allocate(size_t size, bool fromPool = false);
    // A heap block whose bytes are all zero. A large one costs no memory until
    // written: fixed tables that start cleared need no clearing pass of their own.
    void* AllocateZeroed(size_t size);
    void  Free(void* data);
    // Keeps the block but gives its memory back to the system until it is
    // written again: for scratch space whose contents are no longer needed
    // (they read as zeros afterwards).
    void  Discard(void* data);

    // Returns to the system the pages of the pooled blocks that were given
    // back since the last call; cheap when there are none (once a frame).
    void  ReleaseUnused();

    int   GetPoolCount() const { return poolCount; }
    int   GetLiveBlockCount() const { return liveCount; }   // blocks in the table, pooled ones included

private:
    SBlockHeader* CreateBlock(int slot, size_t size, bool pooled, bool zeroed = false);
    // A new block in the first empty slot after the pool; fatal when none is left.
    void*         HeapBlock(size_t size, bool zeroed);

    CMessageManager* messages;
    SBlockHeader**   table;
    int32_t          poolCount;
    int32_t          liveCount;
    int32_t          searchFrom;   // every slot from the pool's end up to here is taken
};
