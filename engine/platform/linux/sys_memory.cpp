/*
 * Returns to the kernel the physical pages lying wholly inside a buffer, keeping the address range
 * mapped; partial pages at either end stay untouched.
 */
#include "engine/platform/sys_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void Sys_ReleasePages(void* data, size_t size) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    if (!data || page == 0) return;
    uintptr_t begin = (uintptr_t(data) + page - 1) / page * page;
    uintptr_t end = (uintptr_t(data) + size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}
