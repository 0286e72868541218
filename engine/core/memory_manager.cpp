#include "engine/core/memory_manager.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/message_manager.h"
#include "engine/platform/sys_memory.h"

namespace {
// Data starts at the next 16-byte boundary after the header, so every block is
// suitably aligned for any type the engine stores in it.
constexpr size_t kHeaderSpace = (sizeof(CMemoryManager::SBlockHeader) + 15) & ~size_t(15);
constexpr size_t kPoolSizes[CMemoryManager::kPoolBlocks] = {
    4u << 20, 4u << 20, 4u << 20, 2u << 20, 2u << 20, 1u << 20, 1u << 20, 512u << 10, 512u << 10};

CMemoryManager::SBlockHeader* HeaderOf(void* data) {
    return reinterpret_cast<CMemoryManager::SBlockHeader*>(static_cast<char*>(data) - kHeaderSpace);
}
void* DataOf(CMemoryManager::SBlockHeader* header) { return reinterpret_cast<char*>(header) + kHeaderSpace; }
}  // namespace

CMemoryManager::CMemoryManager() : messages(nullptr), table(nullptr), poolCount(0), liveCount(0), searchFrom(0) {}

CMemoryManager::~CMemoryManager() { Shutdown(); }

void CMemoryManager::Init(CMessageManager* messageManager) {
    messages = messageManager;
    table = static_cast<SBlockHeader**>(calloc(kTableSlots, sizeof(SBlockHeader*)));
    if (!table) messages->Fatal("Failed to allocate memory, %d bytes not available", int(kTableSlots * sizeof(void*)));
    poolCount = 0;
    liveCount = 0;
    for (int i = 0; i < kPoolBlocks; ++i) {
        CreateBlock(poolCount, kPoolSizes[i], true);
        ++poolCount;
    }
    searchFrom = poolCount;
}

CMemoryManager::SBlockHeader* CMemoryManager::CreateBlock(int slot, size_t size, bool pooled, bool zeroed) {
    void* raw = nullptr;
    if (size <= 0xFFFFFFFFu - kHeaderSpace)
        raw = zeroed ? calloc(1, kHeaderSpace + size) : malloc(kHeaderSpace + size);
    if (!raw) messages->Fatal("Failed to allocate memory, %d bytes not available", int(size));
    SBlockHeader* header = static_cast<SBlockHeader*>(raw);
    header->slot = slot;
    header->size = uint32_t(size);
    header->pooled = pooled ? 1 : 0;
    header->free = pooled ? 1 : 0;
    header->lent = 0;
    table[slot] = header;
    ++liveCount;
    return header;
}

void* CMemoryManager::Allocate(size_t size, bool fromPool) {
    if (fromPool) {
        for (int i = 0; i < poolCount; ++i) {
            SBlockHeader* block = table[i];
            if (block->free && block->size >= size) {
                block->free = 0;
                if (block->lent < size) block->lent = uint32_t(size);
                return DataOf(block);
            }
        }
    }
    return HeapBlock(size, false);
}

void* CMemoryManager::AllocateZeroed(size_t size) { return HeapBlock(size, true); }

void* CMemoryManager::HeapBlock(size_t size, bool zeroed) {
    // A model's octree build holds thousands of blocks at once: the search
    // starts after the slots known to be taken.
    for (int slot = searchFrom; slot < kTableSlots; ++slot) {
        if (table[slot]) continue;
        searchFrom = slot + 1;
        return DataOf(CreateBlock(slot, size, false, zeroed));
    }
    messages->Fatal("Failed to allocate memory, %d bytes not available", int(size));
}

void CMemoryManager::Free(void* data) {
    if (!table || !data) return;
    SBlockHeader* header = HeaderOf(data);
    if (header->pooled) {
        // Its pages go back at the next ReleaseUnused.
        header->free = 1;
        return;
    }
    table[header->slot] = nullptr;
    if (header->slot < searchFrom) searchFrom = header->slot;
    --liveCount;
    free(header);
}

void CMemoryManager::ReleaseUnused() {
    if (!table) return;
    // Loaders borrow pooled blocks one image or file at a time; a block given
    // back holds nothing worth keeping resident once they are done.
    for (int i = 0; i < poolCount; ++i) {
        SBlockHeader* block = table[i];
        if (!block->free || block->lent == 0) continue;
        Sys_ReleasePages(DataOf(block), block->lent);
        block->lent = 0;
    }
}

void CMemoryManager::Discard(void* data) {
    if (!table || !data) return;
    Sys_ReleasePages(data, HeaderOf(data)->size);
}

void CMemoryManager::Shutdown() {
    if (!table) return;
    for (int i = 0; i < kTableSlots; ++i) free(table[i]);
    free(table);
    table = nullptr;
    poolCount = 0;
    liveCount = 0;
    searchFrom = 0;
}
