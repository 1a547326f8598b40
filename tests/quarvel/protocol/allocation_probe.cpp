/*
 * Replaces the binary's global operator new and delete with malloc and free, and notes the largest
 * request while probing is on. The flag and the maximum are shared by the whole binary, so a
 * second probe made during the first one's life would zero its figure.
 */
#include "tests/quarvel/protocol/allocation_probe.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> probing{false};
std::atomic<std::size_t> largest_allocation{0};

}  // namespace

void* operator new(std::size_t size) {
  if (probing.load(std::memory_order_relaxed)) {
    std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or one at least as
    // large is there.
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, which would look like exhausted memory here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quarvel::protocol::test {

AllocationProbe::AllocationProbe() {
  largest_allocation = 0;
  probing = true;
}

AllocationProbe::~AllocationProbe() {
  probing = false;
}

std::size_t AllocationProbe::largest() const {
  return largest_allocation;
}

}  // namespace quarvel::protocol::test
