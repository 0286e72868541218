// Memory pages on Windows. A page of the heap cannot be decommitted while the
// heap owns it, and a reset page (MEM_RESET) reads back as anything, so the
// whole pages are cleared and then taken out of the process's working set:
// they keep reading as zeros and stop counting as resident until touched.
#include "engine/platform/sys_memory.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

void Sys_ReleasePages(void* data, size_t size) {
    static uintptr_t page = 0;
    if (!page) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page = info.dwPageSize ? info.dwPageSize : 4096;
    }
    if (!data) return;
    const uintptr_t begin = (uintptr_t(data) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(data) + size) / page * page;
    if (end <= begin) return;
    memset(reinterpret_cast<void*>(begin), 0, end - begin);
    // Unlocking pages that are not locked drops them from the working set.
    VirtualUnlock(reinterpret_cast<void*>(begin), end - begin);
}
