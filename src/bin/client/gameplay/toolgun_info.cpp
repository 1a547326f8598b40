/*
 * Produces the text of the tool gun's panel and keeps the panel's node in step with the weapon
 * state. An update reads WeaponState, shows or hides the node and, while it is shown, rebuilds the
 * text for the current mode in a buffer kept between updates. The URL writer appends to the
 * caller's string, while the panel writer clears it first, so the pieces can be chained in one
 * buffer.
 */
#include "src/bin/client/gameplay/toolgun_info.hpp"

#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"

namespace client::gameplay::weapons {
namespace {

namespace protocol = quarvel::protocol;
using engine::render::Visibility;

constexpr std::size_t kUrlWhole = 30;
// Together with the three dots this makes 30 bytes, so a shortened URL is never longer than one
// shown whole. A 31-byte ASCII URL loses its first 4 bytes and gains the dots.
constexpr std::size_t kUrlTail = 27;

struct InfoText {
  std::string value;
};

bool utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string_view toast_name(const protocol::WorldObjectType& type) {
  using T = protocol::WorldObjectType;
  // The views point at string literals, so they stay valid after `type` is gone. Each alternative
  // needs its own branch: one without would run off the end of the lambda with no value.
  return std::visit(
      [](const auto& kind) -> std::string_view {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, T::Fritzbox>) return "Fritzbox";
        if constexpr (std::is_same_v<K, T::DynamicBox>) return "Box";
        if constexpr (std::is_same_v<K, T::FogMachine>) return "Fog Machine";
        if constexpr (std::is_same_v<K, T::Poster>) return "Poster";
        if constexpr (std::is_same_v<K, T::Custom>) return "Custom Object";
      },
      type.value);
}

std::string_view info_panel_name(const protocol::WorldObjectType& type) {
  if (std::holds_alternative<protocol::WorldObjectType::Custom>(type.value)) return "Custom";
  return toast_name(type);
}

void write_shortened_url(std::string_view url, std::string& out) {
  if (url.size() <= kUrlWhole) {
    out += url;
    return;
  }
  std::size_t start = url.size() - kUrlTail;
  // Never from the middle of a character: the panel shows valid text.
  while (start < url.size() && utf8_continuation(url[start])) ++start;
  out += "...";
  out += url.substr(start);
}

void write_toolgun_info_text(const WeaponState& state, std::string& out) {
  out.clear();
  switch (state.toolgun_mode) {
    case ToolgunMode::Spawner:
      out += "Toolgun: Spawner\n";
      if (!state.spawn_selection) {
        out += "No object selected";
      } else {
        out += "Object: ";
        out += info_panel_name(*state.spawn_selection);
      }
      return;
    case ToolgunMode::Remover:
      out += "Toolgun: Remover";
      return;
    case ToolgunMode::Poster:
      out += "Toolgun: Poster\n";
      if (state.poster_url.empty()) {
        out += "No URL set (use Q menu)";
      } else {
        out += "URL: ";
        write_shortened_url(state.poster_url, out);
      }
      return;
    case ToolgunMode::Weld:
      out +=
          state.weld_first
              ? "Toolgun: Weld\nClick second object to weld\n(R: change mode)"
              : "Toolgun: Weld\nL-Click: Select objects\nR-Click: Remove welds\n(R: change mode)";
      return;
  }
}

void update_toolgun_info_display(engine::World& world) {
  const WeaponState& state = world.resource<WeaponState>();
  const bool shown = state.current == Weapon::Toolgun;
  for (auto [text, visibility] :
       world.query<engine::ui::Text, Visibility, engine::With<ToolgunInfoDisplay>>()) {
    const Visibility wanted = shown ? Visibility::Visible : Visibility::Hidden;
    // Compared through read() first, so the node is written only when its visibility really
    // changes.
    if (visibility.read() != wanted) *visibility = wanted;
    // A hidden node keeps its old text; the update that shows it again also rebuilds the text
    // below.
    if (!shown) continue;
    // Built only while shown, into kept storage; unchanged text leaves the node unchanged.
    std::string& value = world.local<InfoText>().value;
    write_toolgun_info_text(state, value);
    if (text.read().value != value) text->value = value;
  }
}

}  // namespace client::gameplay::weapons
