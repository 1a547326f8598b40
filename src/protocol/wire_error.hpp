#pragma once
// Why a message could not be decoded or encoded. Both print as one English sentence.

#include <cstdint>
#include <string>

namespace quarvel::protocol {

enum class DecodeErrorKind {
  EndOfInput,
  InvalidBool,
  InvalidOptionTag,
  InvalidUtf8,
  VariantOutOfRange,
  NestingTooDeep,
};

struct DecodeError {
  DecodeErrorKind kind = DecodeErrorKind::EndOfInput;
  std::uint64_t value = 0;  // the offending byte or variant index
  std::uint32_t limit = 0;  // number of variants, or the nesting limit
  bool operator==(const DecodeError&) const = default;
};

enum class EncodeErrorKind {
  InvalidUtf8,     // a string that the peer would refuse
  NestingTooDeep,  // a collider that the peer would refuse
};

struct EncodeError {
  EncodeErrorKind kind = EncodeErrorKind::InvalidUtf8;
  bool operator==(const EncodeError&) const = default;
};

std::string describe(const DecodeError& error);
std::string describe(const EncodeError& error);

}  // namespace quarvel::protocol
