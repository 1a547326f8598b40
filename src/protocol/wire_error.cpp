/*
 * Turns decode and encode errors into message text, chosen by kind, with the stored numbers filled
 * in where a kind uses them.
 */
#include "src/protocol/wire_error.hpp"

#include <fmt/format.h>

namespace quarvel::protocol {

std::string describe(const DecodeError& error) {
  switch (error.kind) {
    case DecodeErrorKind::EndOfInput:
      return "unexpected end of input";
    case DecodeErrorKind::InvalidBool:
      return fmt::format("invalid bool byte {}, expected 0 or 1", error.value);
    case DecodeErrorKind::InvalidOptionTag:
      return fmt::format("invalid option tag byte {}, expected 0 or 1", error.value);
    case DecodeErrorKind::InvalidUtf8:
      return "invalid UTF-8 in string";
    case DecodeErrorKind::VariantOutOfRange:
      // The limit is the variant count, so index 7 read for a seven-variant enumeration gives "0
      // <= i < 7".
      return fmt::format("invalid variant index {}, expected variant index 0 <= i < {}",
                         error.value, error.limit);
    case DecodeErrorKind::NestingTooDeep:
      return fmt::format("collider nesting deeper than {} levels", error.limit);
  }
  // Reached only if `kind` holds a value outside the cases above.
  return "unknown decode error";
}

// `EncodeError` carries only a kind, so these texts are fixed and cannot name the nesting limit.
std::string describe(const EncodeError& error) {
  switch (error.kind) {
    case EncodeErrorKind::InvalidUtf8:
      return "string is not valid UTF-8";
    case EncodeErrorKind::NestingTooDeep:
      return "collider nesting too deep";
  }
  return "unknown encode error";
}

}  // namespace quarvel::protocol
