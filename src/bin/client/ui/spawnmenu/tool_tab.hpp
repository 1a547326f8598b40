#pragma once
// The Tools tab of the spawn menu: a row per tool-gun mode (icon, name, one line of help) that
// equips the tool gun in that mode, and the field for the image URL the poster mode places.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/ecs/world.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::ui::spawnmenu {

struct ToolModeEntry {
  std::string_view name;
  std::string_view description;
  std::string_view icon;  // in the icon folder
  engine::ui::Color color;
  gameplay::weapons::ToolgunMode mode;
};

// A mode row: its index in the mode table.
struct ToolItemButton {
  std::size_t index = 0;
};
// The poster URL field and the text shown in it.
struct PosterUrlInput {};
struct PosterUrlText {};

// The longest poster URL: it goes to the server on the reliable channel with every poster.
inline constexpr std::size_t kMaxPosterUrlBytes = 2048;
// A URL longer than this shows cut, with "...".
inline constexpr std::size_t kShownUrlBytes = 50;

std::array<ToolModeEntry, 4> toolgun_mode_table();

// The tab's children below `container`.
void spawn_tool_tab(engine::Commands& commands, engine::Entity container,
                    const hud::UiFonts& fonts);

// What the field shows while not focused, into `shown`: the URL, cut to 47 bytes (at a
// character boundary) and "..." past 50 bytes, or the invitation to click when there is none.
void shown_poster_url(std::string_view url, std::string& shown);

// A pressed row equips the tool gun in its mode; the rows' colours follow hover and press.
void handle_tool_item_buttons(engine::World& world);
// A click focuses the field with the URL in use, Enter makes its text the poster URL; the field
// and its text show focus and content.
void handle_poster_url_input(engine::World& world);

}  // namespace client::ui::spawnmenu
