#pragma once
// Counts heap allocations made by the calling thread, or by every thread, between start and
// stop. The benchmark replaces the C allocator's entry points (which operator new also uses), so
// allocations made inside C libraries count too.

namespace test {

void start_counting_allocations();
long stop_counting_allocations();
// Every thread's, for work that a frame hands to a thread pool.
void start_counting_allocations_in_all_threads();
long stop_counting_allocations_in_all_threads();

}  // namespace test
