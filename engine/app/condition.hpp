#pragma once
// Run conditions: `bool name(const World&)`, composable with &&, || and ! (evaluated left to
// right, short-circuiting). Each registration of a condition has its own change reference,
// like a system: `resource_changed<R>()` holds once per change of R.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/ecs/state.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

namespace detail {
// The name of a function passed as a template argument ("client::ui::chat_is_open").
template <auto F>
constexpr std::string_view function_name() {
  std::string_view name = __PRETTY_FUNCTION__;
  constexpr std::string_view prefix = "F = ";
  name.remove_prefix(name.find(prefix) + prefix.size());
  if (name.starts_with("& ")) name.remove_prefix(2);
  if (name.starts_with("&")) name.remove_prefix(1);
  size_t end = name.find_first_of(";]");
  return name.substr(0, end);
}
}  // namespace detail

class Condition {
 public:
  using Fn = std::function<bool(const World&)>;

  Condition(bool (*fn)(const World&), std::string name = "condition")
      : fn_(std::make_shared<Fn>(fn)), name_(std::move(name)) {}
  // Any other callable (a lambda with captures); one without captures takes the line above.
  template <class F>
    requires(std::is_invocable_r_v<bool, F, const World&> &&
             !std::is_convertible_v<F, bool (*)(const World&)>)
  Condition(F fn, std::string name)
      : fn_(std::make_shared<Fn>(std::move(fn))), name_(std::move(name)) {}

  bool operator()(const World& world) const { return (*fn_)(world); }
  const std::string& name() const { return name_; }

  friend Condition operator&&(Condition a, Condition b) {
    std::string name = "(" + a.name_ + " and " + b.name_ + ")";
    return Condition([a, b](const World& w) { return a(w) && b(w); }, std::move(name));
  }
  friend Condition operator||(Condition a, Condition b) {
    std::string name = "(" + a.name_ + " or " + b.name_ + ")";
    return Condition([a, b](const World& w) { return a(w) || b(w); }, std::move(name));
  }
  friend Condition operator!(Condition a) {
    std::string name = "not " + a.name_;
    return Condition([a](const World& w) { return !a(w); }, std::move(name));
  }

 private:
  std::shared_ptr<Fn> fn_;
  std::string name_;
};

// Wraps a plain condition function, keeping its name.
template <auto F>
Condition condition() {
  return Condition(F, std::string(detail::function_name<F>()));
}

// True while state `S` is `value` (false when that state machine does not exist).
template <class S>
Condition in_state(S value) {
  return Condition(
      Condition::Fn([value](const World& world) {
        const State<S>* state = world.get_resource<State<S>>();
        return state && state->current == value;
      }),
      fmt::format("in_state({})", static_cast<long long>(value)));
}

// True while resource `R` exists.
template <class R>
Condition resource_exists() {
  return Condition(Condition::Fn([](const World& world) { return world.contains_resource<R>(); }),
                   std::string("resource_exists<") + std::string(detail::type_name<R>()) + ">");
}

// True when resource `R` was added or changed since this condition last ran.
template <class R>
Condition resource_changed() {
  return Condition(Condition::Fn([](const World& world) { return world.is_resource_changed<R>(); }),
                   std::string("resource_changed<") + std::string(detail::type_name<R>()) + ">");
}

}  // namespace engine
