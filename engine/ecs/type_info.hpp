#pragma once
// Small dense ids and readable names for component, resource and message types.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace engine::detail {

// Ids are counted per family, so each registry indexed by them stays small.
template <class Family>
inline std::atomic<uint32_t> next_id{0};

template <class Family, class T>
[[gnu::always_inline]] inline uint32_t family_id() {
  static const uint32_t id = next_id<Family>.fetch_add(1);
  return id;
}

struct ComponentFamily;
struct QueryFamily;
struct BundleFamily;

// Resources, messages and system locals.
template <class T>
[[gnu::always_inline]] inline uint32_t type_id() {
  return family_id<void, T>();
}
template <class C>
[[gnu::always_inline]] inline uint32_t component_id() {
  return family_id<ComponentFamily, C>();
}
template <class Q>
[[gnu::always_inline]] inline uint32_t query_id() {
  return family_id<QueryFamily, Q>();
}

// The type's name as the compiler spells it ("client::ui::MainMenuInput").
template <class T>
constexpr std::string_view type_name() {
  std::string_view name = __PRETTY_FUNCTION__;
#if defined(__clang__)
  constexpr std::string_view prefix = "T = ";
  constexpr std::string_view suffix = "]";
#else
  constexpr std::string_view prefix = "T = ";
  constexpr std::string_view suffix = ";";
#endif
  name.remove_prefix(name.find(prefix) + prefix.size());
  size_t end = name.find(suffix);
  if (end == std::string_view::npos) end = name.rfind(']');
  return name.substr(0, end);
}

}  // namespace engine::detail
