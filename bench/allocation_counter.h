#pragma once
// Counts every heap allocation of the benchmark's process (the program's own
// and its libraries'): malloc is replaced by one that counts and then calls
// the C library's. Include it in exactly one source of a benchmark program
// and read gAllocations before and after the work to be checked.

#include <cstddef>
#include <cstdint>

extern "C" void* __libc_malloc(size_t size);
static int64_t gAllocations = 0;
extern "C" void* malloc(size_t size) {
    ++gAllocations;
    return __libc_malloc(size);
}
