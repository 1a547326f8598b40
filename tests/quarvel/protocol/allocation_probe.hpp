#pragma once
// Records the largest single heap allocation made while a probe is alive (this test binary
// replaces the global operator new).

#include <cstddef>

namespace quarvel::protocol::test {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  std::size_t largest() const;
};

}  // namespace quarvel::protocol::test
