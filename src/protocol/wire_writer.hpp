#pragma once
// The two passes of encoding: `SizeSink` measures a value and checks what the peer would
// refuse, then `ByteSink` writes it into storage of exactly that size without checking again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/text/utf8.hpp"
#include "src/protocol/wire_error.hpp"

namespace quarvel::protocol {

class SizeSink {
 public:
  std::size_t size() const { return size_; }
  const std::optional<EncodeError>& error() const { return error_; }

  void put(const void*, std::size_t size) { size_ += size; }
  void string(std::string_view text) {
    size_ += 8 + text.size();
    if (!engine::text::is_valid_utf8(text))
      fail({EncodeErrorKind::InvalidUtf8});
  }
  // False past the limit: the caller leaves the deeper levels out, as the value is refused.
  bool enter_nested(int limit) {
    if (++depth_ > limit) {
      fail({EncodeErrorKind::NestingTooDeep});
      return false;
    }
    return true;
  }
  void leave_nested() { --depth_; }

 private:
  void fail(EncodeError error) {
    if (!error_) error_ = error;
  }

  std::size_t size_ = 0;
  std::optional<EncodeError> error_;
  int depth_ = 0;
};

class ByteSink {
 public:
  explicit ByteSink(std::uint8_t* out) : out_(out) {}
  void put(const void* data, std::size_t size) {
    if (size == 0) return;  // `data` may be null for an empty list
    std::memcpy(out_, data, size);
    out_ += size;
  }
  void string(std::string_view text) {
    const std::uint64_t length = text.size();
    put(&length, sizeof length);
    put(text.data(), text.size());
  }
  bool enter_nested(int) { return true; }
  void leave_nested() {}

 private:
  std::uint8_t* out_;
};

}  // namespace quarvel::protocol
