#pragma once
// Memory pages.

#include <cstddef>

// Gives the whole pages inside [data, data + size) back to the system while
// keeping the addresses: they are no longer resident and read as zeros until
// written again. Bytes on partial pages at either end are kept. Only for
// memory the caller owns and whose contents it no longer needs.
void Sys_ReleasePages(void* data, size_t size);
