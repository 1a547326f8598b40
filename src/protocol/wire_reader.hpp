#pragma once
// A bounds-checked cursor over received bytes. The first error sticks: it moves the cursor to
// the end, so every later read fails at once and loops over announced counts stop.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "engine/text/utf8.hpp"
#include "src/protocol/wire_error.hpp"

namespace quarvel::protocol {

static_assert(std::endian::native == std::endian::little,
              "the wire is little-endian and is read by copying");

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes)
      : pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool failed() const { return error_.has_value(); }
  const std::optional<DecodeError>& error() const { return error_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }

  // Keeps the first error only.
  void fail(DecodeError error) {
    if (!error_) error_ = error;
    pos_ = end_;
  }
  [[gnu::cold, gnu::noinline]] void end_of_input() { fail({DecodeErrorKind::EndOfInput}); }

  // Copies `size` bytes out; false after an end-of-input error when fewer remain.
  bool take(void* out, std::size_t size) {
    if (remaining() < size) [[unlikely]] {
      end_of_input();
      return false;
    }
    std::memcpy(out, pos_, size);
    pos_ += size;
    return true;
  }

  // A fixed-width little-endian number; 0 after an error.
  template <class T>
  T number() {
    T value{};
    if (remaining() < sizeof value) [[unlikely]] {
      end_of_input();
      return value;
    }
    std::memcpy(&value, pos_, sizeof value);
    pos_ += sizeof value;
    return value;
  }

  // The unread bytes, for decoders that check a whole record's size at once and then
  // `advance` past it.
  const std::uint8_t* position() const { return pos_; }
  void advance(std::size_t size) { pos_ += size; }  // size <= remaining()

  // Checks that `size` bytes remain and passes over them; null after an end-of-input error.
  const std::uint8_t* skip(std::uint64_t size) {
    if (size > remaining()) [[unlikely]] {
      end_of_input();
      return nullptr;
    }
    const std::uint8_t* start = pos_;
    pos_ += size;
    return start;
  }

  // A byte that must be 0 or 1 (bool or option tag); false after an error.
  bool flag(DecodeErrorKind invalid) {
    const std::uint8_t byte = number<std::uint8_t>();
    if (byte > 1) fail({invalid, byte});
    return byte == 1;
  }

  // A u32 enumeration index; `count` (never a valid index) after an error.
  std::uint32_t variant_index(std::uint32_t count) {
    const std::uint32_t index = number<std::uint32_t>();
    if (failed()) return count;
    if (index >= count) {
      fail({DecodeErrorKind::VariantOutOfRange, index, count});
      return count;
    }
    return index;
  }

  // A u64 length followed by that many UTF-8 bytes.
  void string(std::string& out) {
    const std::uint64_t length = number<std::uint64_t>();
    const std::uint8_t* start = skip(length);
    if (start == nullptr) return;
    const auto size = static_cast<std::size_t>(length);
    if (!engine::text::is_valid_utf8({reinterpret_cast<const char*>(start), size})) {
      fail({DecodeErrorKind::InvalidUtf8});
      return;
    }
    out.assign(reinterpret_cast<const char*>(start), size);
  }

  // How many elements a sequence announcing `count` may reserve: no more than the remaining
  // bytes could hold, nor than fit in 1 MiB. Storage grows past that only as elements arrive.
  std::size_t reservation(std::uint64_t count, std::size_t min_wire_size,
                          std::size_t element_size) const {
    constexpr std::size_t kMaxReservationBytes = 1 << 20;
    std::uint64_t limit = remaining() / (min_wire_size == 0 ? 1 : min_wire_size);
    if (limit > kMaxReservationBytes / element_size) limit = kMaxReservationBytes / element_size;
    return static_cast<std::size_t>(count < limit ? count : limit);
  }

  // Collider nesting: `enter_nested` fails the decode past the limit.
  bool enter_nested(int limit) {
    if (++depth_ > limit) {
      fail({DecodeErrorKind::NestingTooDeep, 0, static_cast<std::uint32_t>(limit)});
      return false;
    }
    return true;
  }
  void leave_nested() { --depth_; }

 private:
  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  std::optional<DecodeError> error_;
  int depth_ = 0;
};

}  // namespace quarvel::protocol
