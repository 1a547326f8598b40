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
  std::vector<std::uint8_t> body;
  ByteWriter body_writer(body);
  std::uint64_t count = 0;
  std::uint64_t previous_first = 0;
  for (auto it = ranges_.rbegin(); it != ranges_.rend() && count < kMaxRangesPerPacket; ++it) {
    std::uint64_t head = count == 0 ? it->last : previous_first - it->last - 1;
    std::uint64_t length = it->last - it->first;
    if (1 + body.size() + varint_size(head) + varint_size(length) > max_bytes) break;
    body_writer.varint(head);
    body_writer.varint(length);
    previous_first = it->first;
    ++count;
  }
  writer.u8(static_cast<std::uint8_t>(count));
  writer.bytes(body);
}

std::optional<std::vector<SequenceRange>> read_sequence_ranges(ByteReader& reader) {
  auto count = reader.u8();
  if (!count) return std::nullopt;
  std::vector<SequenceRange> ranges;
  ranges.reserve(*count);
  std::uint64_t previous_first = 0;
  for (unsigned i = 0; i < *count; ++i) {
    auto head = reader.varint();
    auto length = reader.varint();
    if (!head || !length) return std::nullopt;
    std::uint64_t last;
    if (i == 0) {
      last = *head;
    } else {
      if (*head >= previous_first) return std::nullopt;
      last = previous_first - *head - 1;
    }
    if (*length > last) return std::nullopt;
    ranges.push_back({last - *length, last});
    previous_first = last - *length;
  }
  return ranges;
}

}  // namespace engine::net
