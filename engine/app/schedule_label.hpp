#pragma once
// Names of schedules. The frame runs Startup once, then each frame First, PreUpdate, the state
// transitions, the fixed-step loop (FixedFirst to FixedLast, zero or more times), Update,
// PostUpdate and Last.

#include <compare>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "engine/ecs/type_info.hpp"

namespace engine {

struct ScheduleLabel {
  std::string name;
  friend auto operator<=>(const ScheduleLabel&, const ScheduleLabel&) = default;
};

inline const ScheduleLabel Startup{"Startup"};
inline const ScheduleLabel First{"First"};
inline const ScheduleLabel PreUpdate{"PreUpdate"};
inline const ScheduleLabel FixedFirst{"FixedFirst"};
inline const ScheduleLabel FixedPreUpdate{"FixedPreUpdate"};
inline const ScheduleLabel FixedUpdate{"FixedUpdate"};
inline const ScheduleLabel FixedPostUpdate{"FixedPostUpdate"};
inline const ScheduleLabel FixedLast{"FixedLast"};
inline const ScheduleLabel Update{"Update"};
inline const ScheduleLabel PostUpdate{"PostUpdate"};
inline const ScheduleLabel Last{"Last"};

// The schedule that runs each time state `S` becomes `value`.
template <class S>
  requires std::is_enum_v<S>
ScheduleLabel on_enter(S value) {
  return {fmt::format("OnEnter({}::{})", detail::type_name<S>(), static_cast<long long>(value))};
}

// The schedule that runs each time state `S` stops being `value`.
template <class S>
  requires std::is_enum_v<S>
ScheduleLabel on_exit(S value) {
  return {fmt::format("OnExit({}::{})", detail::type_name<S>(), static_cast<long long>(value))};
}

}  // namespace engine
