#pragma once
// Every record exposes its wire fields once, through an overload of `fields` that ties them in
// declaration order; the codec walks that tie to encode, decode and size the record.

#include <concepts>
#include <tuple>
#include <type_traits>

namespace quarvel::protocol {

// Matches `T` and `const T`, so one `fields` overload serves reading and writing.
template <class S, class T>
concept RecordOf = std::same_as<std::remove_const_t<S>, T>;

}  // namespace quarvel::protocol
