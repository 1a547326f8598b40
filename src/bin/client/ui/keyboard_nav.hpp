#pragma once
// Keyboard focus for the buttons of a UI screen: a screen marks its navigable buttons with
// `Focusable` and `FocusGroup` and names its group in `ActiveFocusGroup`; Tab and Shift+Tab then
// walk the group in tab order, Enter or Space presses the focused button as a click would, the
// focused button shows an accent ring, and pointing at a button moves the focus to it (moving
// the pointer onto it or pressing it: a button that comes under a still pointer does not).
//
// A node the keyboard focuses is scrolled into view inside a panel that scrolls: on Tab, just
// far enough; on auto-focus, which opens a group, from the panel's top. The pointer's focus
// scrolls nothing, as the node is under the pointer already.
//
// Only an eligible node takes focus or is pressed: `enabled`, in the active group, and not
// hidden by its own visibility. Navigation stands aside while a text field has focus (the
// connect panel's two fields included).

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/app/app.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ui/components.hpp"

namespace client::ui::keyboard_nav {

// Resource. Screens own `group`: on opening or switching panels they write their group id and
// clear `focused`; the group's first node is then focused.
struct ActiveFocusGroup {
  std::optional<std::string_view> group;  // a static string; none: navigation is off
  std::optional<engine::Entity> focused;
};

struct Focusable {
  std::int32_t order = 0;  // place in the group's tab order, ascending
  bool enabled = true;
};

struct FocusGroup {
  std::string_view id;  // a static string, compared by content
};

// On the focused node, added and removed through commands. Both move with the focus, so they
// sit in sparse sets and moving it shifts none of the nodes' other components.
struct KeyboardFocused {
  static constexpr auto storage = engine::StorageKind::SparseSet;
};

// The border colour a node had when it gained focus, while it shows the ring.
struct OriginalBorderColor {
  static constexpr auto storage = engine::StorageKind::SparseSet;
  engine::ui::BorderColor color;
};

// Adds `ActiveFocusGroup` and the five systems below, chained in this order, in every state.
struct KeyboardNavPlugin {
  void build(engine::App& app) const;
};

void auto_focus_first_element(engine::World& world);
void handle_tab_navigation(engine::World& world);
void handle_focus_activation(engine::World& world);
void update_focus_visuals(engine::World& world);
void sync_mouse_focus_with_keyboard(engine::World& world);

}  // namespace client::ui::keyboard_nav
