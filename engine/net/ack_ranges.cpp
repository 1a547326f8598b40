#include "engine/net/ack_ranges.hpp"

#include <algorithm>

namespace engine::net {
namespace {

// Older ranges are forgotten; a packet whose acknowledgement never got through is resent by its
// channels anyway.
constexpr std::size_t kMaxRanges = 256;
constexpr std::uint64_t kMaxRangesPerPacket = 255;

}  // namespace

bool ReceivedSequences::insert(std::uint64_t sequence) {
  auto after =
      std::upper_bound(ranges_.begin(), ranges_.end(), sequence,
                       [](std::uint64_t s, const SequenceRange& r) { return s < r.first; });
  if (after != ranges_.begin()) {
    auto before = std::prev(after);
    if (sequence <= before->last) return false;
    if (sequence == before->last + 1) {
      before->last = sequence;
      if (after != ranges_.end() && after->first == sequence + 1) {
        before->last = after->last;
        ranges_.erase(after);
      }
      return true;
    }
  }
  if (after != ranges_.end() && after->first == sequence + 1) {
    after->first = sequence;
    return true;
  }
  if (ranges_.size() >= kMaxRanges && after == ranges_.begin()) return true;  // too old to track
  ranges_.insert(after, SequenceRange{sequence, sequence});
  if (ranges_.size() > kMaxRanges) ranges_.erase(ranges_.begin());
  return true;
}

void ReceivedSequences::write(ByteWriter& writer, std::size_t max_bytes) const {
  // Newest first: the last sequence and the length, then for each older range the gap to the
  // previous one and its length.
  // The count goes first, so it is known before the ranges are written.
  std::uint64_t count = 0;
  std::size_t size = 1;
  std::uint64_t previous_first = 0;
  for (auto it = ranges_.rbegin(); it != ranges_.rend() && count < kMaxRangesPerPacket; ++it) {
    std::uint64_t head = count == 0 ? it->last : previous_first - it->last - 1;
    std::uint64_t length = it->last - it->first;
    if (size + varint_size(head) + varint_size(length) > max_bytes) break;
    size += varint_size(head) + varint_size(length);
    previous_first = it->first;
    ++count;
  }
  writer.u8(static_cast<std::uint8_t>(count));
  previous_first = 0;
  auto it = ranges_.rbegin();
  for (std::uint64_t i = 0; i < count; ++i, ++it) {
    writer.varint(i == 0 ? it->last : previous_first - it->last - 1);
    writer.varint(it->last - it->first);
    previous_first = it->first;
  }
}

bool read_sequence_ranges(ByteReader& reader, std::vector<SequenceRange>& ranges) {
  ranges.clear();
  auto count = reader.u8();
  if (!count) return false;
  std::uint64_t previous_first = 0;
  for (unsigned i = 0; i < *count; ++i) {
    auto head = reader.varint();
    auto length = reader.varint();
    if (!head || !length) return false;
    std::uint64_t last;
    if (i == 0) {
      last = *head;
    } else {
      if (*head >= previous_first) return false;
      last = previous_first - *head - 1;
    }
    if (*length > last) return false;
    ranges.push_back({last - *length, last});
    previous_first = last - *length;
  }
  return true;
}

}  // namespace engine::net
