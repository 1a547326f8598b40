#pragma once
// The packet sequence numbers an end has received, as ranges; every packet it sends carries the
// newest of them, so the peer learns what arrived even when some acknowledgements are lost.

#include <cstdint>
#include <vector>

#include "engine/net/wire.hpp"

namespace engine::net {

struct SequenceRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

class ReceivedSequences {
 public:
  // Records `sequence`; false when it was already recorded (a duplicate packet).
  bool insert(std::uint64_t sequence);
  // Writes the newest ranges that fit in `max_bytes` (at least the count byte).
  void write(ByteWriter& writer, std::size_t max_bytes) const;
  std::size_t range_count() const { return ranges_.size(); }

 private:
  std::vector<SequenceRange> ranges_;  // ascending, disjoint, not adjacent
};

// Reads what ReceivedSequences::write wrote into `ranges` (replacing what it held); false when
// malformed.
bool read_sequence_ranges(ByteReader& reader, std::vector<SequenceRange>& ranges);

}  // namespace engine::net
