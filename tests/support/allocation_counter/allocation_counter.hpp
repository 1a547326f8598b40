#pragma once
// Counts heap allocations made by the calling thread between start and stop. The benchmark
// replaces the C allocator's entry points (which operator new also uses), so allocations made
// inside C libraries count too.

namespace test {

void start_counting_allocations();
long stop_counting_allocations();

}  // namespace test
