/*
 * Defines the C allocator's entry points so that each call is tallied first and then served by
 * glibc's own `__libc_` functions. Two tallies run side by side, a thread-local one for the
 * calling thread and an atomic one shared by every thread. A start call zeroes its tally before
 * raising its flag, and the matching stop call lowers the flag and returns the tally.
 */
#include "tests/support/allocation_counter/allocation_counter.hpp"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
thread_local bool counting = false;
thread_local long count = 0;
std::atomic<bool> counting_all{false};
std::atomic<long> count_all{0};

// With both flags up, one allocation adds to both tallies. A `realloc` counts as one; `free` is
// not counted.
void note() {
  if (counting) ++count;
  if (counting_all.load(std::memory_order_relaxed))
    count_all.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  note();
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  note();
  return __libc_calloc(n, size);
}
void* realloc(void* pointer, size_t size) {
  note();
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  note();
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;
}
void* memalign(size_t alignment, size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
}

namespace test {

void start_counting_allocations() {
  count = 0;
  counting = true;
}

long stop_counting_allocations() {
  counting = false;
  return count;
}

void start_counting_allocations_in_all_threads() {
  count_all.store(0);
  counting_all.store(true);
}

long stop_counting_allocations_in_all_threads() {
  counting_all.store(false);
  return count_all.load();
}

}  // namespace test
