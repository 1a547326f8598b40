/*
 * Appends packet fields to a caller's byte vector and reads them back from a byte span. Nothing in
 * the bytes marks a field's type or place, so both ends must go through the fields in the same
 * order.
 */
#pragma once
// Little-endian integers and LEB128 variable-length integers, the layout of every packet.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace engine::net {

// Appends after whatever the vector already holds, and size() counts that too; the vector must
// outlive the writer.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(std::uint8_t value) { out_.push_back(value); }
  void u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
  // 0x02.
  void varint(std::uint64_t value) {
    while (value >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(value | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(value));
  }
  void bytes(std::span<const std::uint8_t> data) {
    out_.insert(out_.end(), data.begin(), data.end());
  }
  std::size_t size() const { return out_.size(); }

 private:
  std::vector<std::uint8_t>& out_;
};

// Counts the bytes ByteWriter::varint() would write: 1 for 127, 2 for 128, at most 10.
inline std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Every read returns nullopt once the input is short or malformed, and the reader stays failed.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}
  std::optional<std::uint8_t> u8() {
    if (in_.empty()) return std::nullopt;
    std::uint8_t value = in_[0];
    in_ = in_.subspan(1);
    return value;
  }
  std::optional<std::uint64_t> u64() {
    if (in_.size() < 8) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{in_[i]} << (8 * i);
    in_ = in_.subspan(8);
    return value;
  }
  std::optional<std::uint64_t> varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (in_.empty()) return std::nullopt;
      std::uint8_t byte = in_[0];
      in_ = in_.subspan(1);
      // Nine bytes have filled 63 bits, so the tenth may add only one; more would overflow or run
      // on past ten bytes.
      if (shift == 63 && byte > 1) return std::nullopt;
      value |= std::uint64_t{byte & 0x7fu} << shift;
      if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
  }
  std::optional<std::span<const std::uint8_t>> bytes(std::uint64_t count) {
    // Checked first, since subspan() past the end is undefined; the result views the input and
    // copies nothing.
    if (count > in_.size()) return std::nullopt;
    auto out = in_.subspan(0, count);
    in_ = in_.subspan(count);
    return out;
  }
  bool empty() const { return in_.empty(); }
  std::size_t remaining() const { return in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
};

}  // namespace engine::net
