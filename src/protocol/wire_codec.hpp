#pragma once
// The byte layout, once for every type: `Codec<T>` encodes a value into a sink, decodes it from
// a `WireReader`, and knows the fewest bytes it can take on the wire (which bounds how much a
// sequence may reserve before its elements arrive).
//
// Numbers are little-endian at their width; bool and option tag are one byte, 0 or 1; an
// enumeration is a u32 variant index, then the variant's fields; strings, sequences and maps
// carry a u64 length or count; records and fixed arrays are their fields, nothing more.
//
// A `kPlain` type (numbers other than bool, and records and arrays made only of them without
// padding) has the same bytes in memory as on the wire, so it and lists of it are copied
// whole. A `kFixedSize` type (numbers, bools, enumerations without fields, and records and
// arrays made only of them) always takes `kMinWireSize` bytes, so its size is checked once.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "src/protocol/wire_error.hpp"
#include "src/protocol/wire_reader.hpp"
#include "src/protocol/wire_writer.hpp"

namespace quarvel::protocol {

template <class T>
struct Codec;

// Whether `Codec<T>` copies the value whole (see above).
template <class T>
constexpr bool is_plain() {
  if constexpr (requires { Codec<T>::kPlain; })
    return Codec<T>::kPlain;
  else
    return false;
}

// Whether `Codec<T>` always takes `kMinWireSize` bytes (see above).
template <class T>
constexpr bool is_fixed_size() {
  return requires { requires Codec<T>::kFixedSize; };
}

// A fixed-width number; bool is not one, as only 0 and 1 are valid.
template <class T>
concept Number = std::is_arithmetic_v<T> && !std::same_as<T, bool>;

// A variant without fields.
template <class T>
concept EmptyRecord = std::is_class_v<T> && std::is_empty_v<T>;

// A record: a type with a `fields` overload (record_fields.hpp).
template <class T>
concept Record = std::is_class_v<T> && requires(T& value) {
  fields(value);
};

// An enumeration without fields, with its `variant_count` overload.
template <class T>
concept FieldlessEnum = std::is_enum_v<T> && requires(T value) {
  { variant_count(value) } -> std::convertible_to<std::uint32_t>;
};

template <Number T>
struct Codec<T> {
  static constexpr bool kPlain = true;
  static constexpr bool kFixedSize = true;
  static constexpr std::size_t kMinWireSize = sizeof(T);
  template <class Sink>
  static void encode(Sink& sink, const T& value) {
    sink.put(&value, sizeof value);
  }
  static void decode(WireReader& reader, T& value) { value = reader.number<T>(); }
};

template <>
struct Codec<bool> {
  static constexpr bool kFixedSize = true;
  static constexpr std::size_t kMinWireSize = 1;
  template <class Sink>
  static void encode(Sink& sink, bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    sink.put(&byte, 1);
  }
  static void decode(WireReader& reader, bool& value) {
    value = reader.flag(DecodeErrorKind::InvalidBool);
  }
};

template <>
struct Codec<std::string> {
  static constexpr std::size_t kMinWireSize = 8;
  template <class Sink>
  static void encode(Sink& sink, const std::string& value) {
    sink.string(value);
  }
  static void decode(WireReader& reader, std::string& value) { reader.string(value); }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::size_t kMinWireSize = 8;
  template <class Sink>
  static void encode(Sink& sink, const std::vector<T>& value) {
    const std::uint64_t count = value.size();
    sink.put(&count, sizeof count);
    if constexpr (is_plain<T>())
      sink.put(value.data(), value.size() * sizeof(T));
    else
      for (const T& element : value) Codec<T>::encode(sink, element);
  }
  static void decode(WireReader& reader, std::vector<T>& value) {
    static_assert(Codec<T>::kMinWireSize > 0, "a count must be paid for in bytes");
    const std::uint64_t count = reader.number<std::uint64_t>();
    value.clear();
    if (reader.failed()) return;
    if constexpr (is_plain<T>()) {
      // All elements must be there before anything is allocated.
      if (count > reader.remaining() / sizeof(T)) {
        reader.end_of_input();
        return;
      }
      const auto size = static_cast<std::size_t>(count);
      value.resize(size);
      if (size != 0) reader.take(value.data(), size * sizeof(T));
    } else {
      value.reserve(reader.reservation(count, Codec<T>::kMinWireSize, sizeof(T)));
      for (std::uint64_t i = 0; i < count && !reader.failed(); ++i)
        Codec<T>::decode(reader, value.emplace_back());
    }
  }
};

// A key met twice keeps the value read last.
template <class K, class V>
struct Codec<std::map<K, V>> {
  static constexpr std::size_t kMinWireSize = 8;
  template <class Sink>
  static void encode(Sink& sink, const std::map<K, V>& value) {
    const std::uint64_t count = value.size();
    sink.put(&count, sizeof count);
    for (const auto& [key, mapped] : value) {
      Codec<K>::encode(sink, key);
      Codec<V>::encode(sink, mapped);
    }
  }
  static void decode(WireReader& reader, std::map<K, V>& value) {
    static_assert(Codec<K>::kMinWireSize + Codec<V>::kMinWireSize > 0);
    const std::uint64_t count = reader.number<std::uint64_t>();
    value.clear();
    for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
      K key{};
      V mapped{};
      Codec<K>::decode(reader, key);
      Codec<V>::decode(reader, mapped);
      if (!reader.failed()) value.insert_or_assign(std::move(key), std::move(mapped));
    }
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static constexpr std::size_t kMinWireSize = 1;
  template <class Sink>
  static void encode(Sink& sink, const std::optional<T>& value) {
    const std::uint8_t tag = value ? 1 : 0;
    sink.put(&tag, 1);
    if (value) Codec<T>::encode(sink, *value);
  }
  static void decode(WireReader& reader, std::optional<T>& value) {
    if (reader.flag(DecodeErrorKind::InvalidOptionTag))
      Codec<T>::decode(reader, value.emplace());
    else
      value.reset();
  }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static constexpr bool kPlain = is_plain<T>() && sizeof(std::array<T, N>) == N * sizeof(T);
  static constexpr bool kFixedSize = is_fixed_size<T>();
  static constexpr std::size_t kMinWireSize = N * Codec<T>::kMinWireSize;
  template <class Sink>
  static void encode(Sink& sink, const std::array<T, N>& value) {
    for (const T& element : value) Codec<T>::encode(sink, element);
  }
  static void decode(WireReader& reader, std::array<T, N>& value) {
    for (T& element : value) Codec<T>::decode(reader, element);
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static constexpr std::size_t kMinWireSize = Codec<A>::kMinWireSize + Codec<B>::kMinWireSize;
  template <class Sink>
  static void encode(Sink& sink, const std::pair<A, B>& value) {
    Codec<A>::encode(sink, value.first);
    Codec<B>::encode(sink, value.second);
  }
  static void decode(WireReader& reader, std::pair<A, B>& value) {
    Codec<A>::decode(reader, value.first);
    Codec<B>::decode(reader, value.second);
  }
};

// An enumeration with fields: the variant's index in `std::variant` is its wire index.
template <class... Ts>
struct Codec<std::variant<Ts...>> {
  using Variant = std::variant<Ts...>;
  static constexpr std::uint32_t kCount = sizeof...(Ts);
  static constexpr std::size_t kMinWireSize = 4 + std::min({Codec<Ts>::kMinWireSize...});

  template <class Sink>
  static void encode(Sink& sink, const Variant& value) {
    const auto index = static_cast<std::uint32_t>(value.index());
    sink.put(&index, sizeof index);
    std::visit(
        [&](const auto& alternative) {
          Codec<std::remove_cvref_t<decltype(alternative)>>::encode(sink, alternative);
        },
        value);
  }
  static void decode(WireReader& reader, Variant& value) {
    const std::uint32_t index = reader.variant_index(kCount);
    if (index < kCount) decode_alternative(reader, value, index, std::index_sequence_for<Ts...>{});
  }

 private:
  template <std::size_t... I>
  static void decode_alternative(WireReader& reader, Variant& value, std::uint32_t index,
                                 std::index_sequence<I...>) {
    using Decode = void (*)(WireReader&, Variant&);
    // Decoding over the alternative already held reuses the storage it has, so a message
    // decoded into the same value every update allocates nothing.
    static constexpr Decode kTable[] = {+[](WireReader& r, Variant& v) {
      Codec<std::variant_alternative_t<I, Variant>>::decode(
          r, v.index() == I ? std::get<I>(v) : v.template emplace<I>());
    }...};
    kTable[index](reader, value);
  }
};

template <FieldlessEnum T>
struct Codec<T> {
  static constexpr bool kFixedSize = true;
  static constexpr std::size_t kMinWireSize = 4;
  template <class Sink>
  static void encode(Sink& sink, T value) {
    const auto index = static_cast<std::uint32_t>(value);
    sink.put(&index, sizeof index);
  }
  static void decode(WireReader& reader, T& value) {
    const std::uint32_t count = variant_count(T{});
    const std::uint32_t index = reader.variant_index(count);
    if (index < count) value = static_cast<T>(index);
  }
};

// A variant without fields takes no bytes beyond its index.
template <EmptyRecord T>
struct Codec<T> {
  static constexpr bool kFixedSize = true;
  static constexpr std::size_t kMinWireSize = 0;
  template <class Sink>
  static void encode(Sink&, const T&) {}
  static void decode(WireReader&, T&) {}
};

// Sums over the field types of a record's tie.
template <class Tie>
struct FieldTypes;
template <class... Refs>
struct FieldTypes<std::tuple<Refs...>> {
  static constexpr std::size_t kMinWireSize =
      (std::size_t{0} + ... + Codec<std::remove_cvref_t<Refs>>::kMinWireSize);
  static constexpr bool kAllPlain = (true && ... && is_plain<std::remove_cvref_t<Refs>>());
  static constexpr bool kAllFixedSize =
      (true && ... && is_fixed_size<std::remove_cvref_t<Refs>>());
  static constexpr std::size_t kMemorySize =
      (std::size_t{0} + ... + sizeof(std::remove_cvref_t<Refs>));
};

template <Record T>
struct Codec<T> {
 private:
  using Fields = FieldTypes<decltype(fields(std::declval<T&>()))>;

 public:
  static constexpr std::size_t kMinWireSize = Fields::kMinWireSize;
  // Fields are in declaration order, so without padding the memory is the wire.
  static constexpr bool kPlain =
      std::is_trivially_copyable_v<T> && Fields::kAllPlain && Fields::kMemorySize == sizeof(T);
  static constexpr bool kFixedSize = Fields::kAllFixedSize;

  template <class Sink>
  static void encode(Sink& sink, const T& value) {
    if constexpr (kPlain) {
      sink.put(&value, sizeof value);
      return;
    }
    std::apply(
        [&](const auto&... field) {
          (Codec<std::remove_cvref_t<decltype(field)>>::encode(sink, field), ...);
        },
        fields(value));
  }
  static void decode(WireReader& reader, T& value) {
    if constexpr (kPlain) {
      reader.take(&value, sizeof value);
      return;
    } else if constexpr (kFixedSize) {
      // Its fields are read from a reader over exactly its bytes, whose bounds the compiler
      // sees, so that only bools and enumerations are checked field by field.
      const std::uint8_t* bytes = reader.skip(kMinWireSize);
      if (bytes == nullptr) return;
      WireReader own({bytes, kMinWireSize});
      decode_fields(own, value);
      if (own.failed()) reader.fail(*own.error());
      return;
    }
    decode_fields(reader, value);
  }

 private:
  static void decode_fields(WireReader& reader, T& value) {
    std::apply(
        [&](auto&... field) {
          (Codec<std::remove_cvref_t<decltype(field)>>::decode(reader, field), ...);
        },
        fields(value));
  }
};

// Measures, then writes into `bytes` resized to exactly the measured size (its storage is
// reused when large enough). After an error `bytes` is left as it was.
template <class T>
std::expected<void, EncodeError> encode_value_into(const T& value,
                                                   std::vector<std::uint8_t>& bytes) {
  SizeSink measure;
  Codec<T>::encode(measure, value);
  if (measure.error()) return std::unexpected(*measure.error());
  bytes.resize(measure.size());
  ByteSink write(bytes.data());
  Codec<T>::encode(write, value);
  return {};
}

// Measures, then writes into a vector of exactly the measured size.
template <class T>
std::expected<std::vector<std::uint8_t>, EncodeError> encode_value(const T& value) {
  std::vector<std::uint8_t> bytes;
  if (auto encoded = encode_value_into(value, bytes); !encoded)
    return std::unexpected(encoded.error());
  return bytes;
}

// Decodes one value from the front of `bytes` over `value`, reusing the storage it holds;
// trailing bytes are ignored. After an error `value` holds some of what was read.
template <class T>
std::expected<void, DecodeError> decode_value_into(std::span<const std::uint8_t> bytes, T& value) {
  WireReader reader(bytes);
  Codec<T>::decode(reader, value);
  if (reader.failed()) return std::unexpected(*reader.error());
  return {};
}

// Decodes one value from the front of `bytes`; trailing bytes are ignored. An error discards
// everything read so far.
template <class T>
std::expected<T, DecodeError> decode_value(std::span<const std::uint8_t> bytes) {
  T value{};
  if (auto decoded = decode_value_into(bytes, value); !decoded)
    return std::unexpected(decoded.error());
  return value;
}

}  // namespace quarvel::protocol
