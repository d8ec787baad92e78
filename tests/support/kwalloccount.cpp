/*
 * Counts heap allocations by defining malloc, calloc, realloc and the aligned allocators, each of
 * which bumps a process-wide atomic and a per-thread counter before forwarding to glibc's __libc_*
 * functions. free is not replaced, so only allocations are counted, and every realloc counts as
 * one.
 */
#include "support/kwalloccount.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long> processCount{0};
// Each thread has its own copy, so threadAllocations sees only the caller's allocations.
thread_local long threadCount = 0;

void counted() {
  // Relaxed order suffices because only the total is read.
  processCount.fetch_add(1, std::memory_order_relaxed);
  threadCount++;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  counted();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  counted();
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  counted();
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  counted();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  counted();
  *block = __libc_memalign(alignment, size);
  // Reports ENOMEM when memalign returns null.
  return *block != nullptr ? 0 : 12;  // ENOMEM
}

void* aligned_alloc(size_t alignment, size_t size) {
  counted();
  return __libc_memalign(alignment, size);
}

}  // extern "C"

namespace kwtest {

long processAllocations() { return processCount.load(std::memory_order_relaxed); }

long threadAllocations() { return threadCount; }

}  // namespace kwtest
