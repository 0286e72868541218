#pragma once
// The engine's allocator for managers' tables and loaders' scratch buffers.
//
// Every block is recorded in a table of 65536 slots, so it can be freed by its
// data pointer alone and whatever is left is released at Shutdown. Nine large
// pooled blocks (4, 4, 4, 2, 2, 1, 1 MiB, 512, 512 KiB) live for the whole run
// and are lent whole to pool requests, first fit in creation order. A full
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
    };

    CMemoryManager();
    ~CMemoryManager();

    void  Init(CMessageManager* messages);
    void  Shutdown();
    void* Allocate(size_t size, bool fromPool = false);
    void  Free(void* data);

    int   GetPoolCount() const { return poolCount; }
    int   GetLiveBlockCount() const;   // blocks in the table, pooled ones included

private:
    SBlockHeader* CreateBlock(int slot, size_t size, bool pooled);

    CMessageManager* messages;
    SBlockHeader**   table;
    int32_t          poolCount;
};
