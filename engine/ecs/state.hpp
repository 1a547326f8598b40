#pragma once
// State machine data: the current state and the requested next one. The app's transition
// step turns a request into exit and enter schedule runs.

#include <optional>

namespace engine {

template <class S>
struct State {
  S current;
  const S& get() const { return current; }
};

// The last request in a frame wins.
template <class S>
struct NextState {
  std::optional<S> pending;
  void set(S next) { pending = next; }
};

}  // namespace engine
