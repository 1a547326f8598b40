/*
 * Builds the tool tab and carries its input into WeaponState, where the tool gun's mode and the
 * poster URL live. Mode rows and their press handler meet through an index into
 * toolgun_mode_table. The URL field is edited as a separate copy in TextInputState: a click here
 * fills it and sets the focus, handle_text_input_system applies the typing, and its `submitted`
 * flag tells handle_poster_url_input to store the result. What the field shows comes from that
 * copy while focused and from WeaponState otherwise.
 */
#include "src/bin/client/ui/spawnmenu/tool_tab.hpp"

#include <optional>

#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"
#include "src/bin/client/ui/field_text.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/spawnmenu/menu_look.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"

namespace client::ui::spawnmenu {
namespace {

using engine::Entity;
using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::InteractionState;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;
using gameplay::weapons::ToolgunMode;
using gameplay::weapons::Weapon;
using gameplay::weapons::WeaponState;
using text_input::TextInputState;

constexpr std::string_view kLog = "client::ui::spawnmenu";
constexpr std::string_view kUrlInvitation = "Click to enter URL...";

// Whether the Q key has been held down since the field took focus.
struct QHeldSinceFocus {
  bool value = false;
};

Color field_background(bool focused) {
  return focused ? Color::srgb(0.15f, 0.15f, 0.18f) : Color::srgb(0.1f, 0.1f, 0.12f);
}
Color field_border(bool focused) {
  return focused ? palette::accent() : palette::button();
}

// The whole row is the button and carries the index; the icon box and the two texts are plain
// children. The entry's views are copied into strings, so the nodes do not depend on the table
// after this call.
void spawn_mode_row(engine::Commands& commands, Entity container, std::size_t index,
                    const ToolModeEntry& entry, const hud::UiFonts& fonts) {
  const Entity row =
      spawn_child(commands, container,
                  Node{.align_items = AlignItems::Center,
                       .column_gap = 12,
                       .padding = UiRect::all(px(12)),
                       .width = percent(100)},
                  BackgroundColor{look::item()}, engine::ui::BorderRadius::all(8),
                  engine::ui::Button{}, engine::ui::Interaction{}, ToolItemButton{index});
  // Without shrinking disabled, a long description could squeeze the box below 40 pixels. The 24
  // pixel icon is centred in it with 8 pixels to each side.
  const Entity box = spawn_child(commands, row,
                                 Node{.justify_content = JustifyContent::Center,
                                      .align_items = AlignItems::Center,
                                      .width = px(40),
                                      .height = px(40),
                                      .flex_shrink = 0},
                                 BackgroundColor{entry.color}, engine::ui::BorderRadius::all(8));
  spawn_child(commands, box, Node{.width = px(24), .height = px(24)},
              rendering::UiIcon{std::string(entry.icon), Color::white(), 24});
  const Entity column = spawn_child(commands, row, Node{.flex_direction = FlexDirection::Column});
  spawn_text(commands, column, Node{}, std::string(entry.name), fonts.medium, 15, Color::white());
  spawn_text(commands, column, Node{}, std::string(entry.description), fonts.regular, 12,
             palette::muted_text());
}

}  // namespace

// A row's position is its identity: spawn_tool_tab stores it in ToolItemButton and
// handle_tool_item_buttons looks it up in a fresh copy of this table, so reordering entries
// changes both alike. Another mode needs a larger array size here and in the declaration. The
// views point at string literals, so the returned copy stays valid.
std::array<ToolModeEntry, 4> toolgun_mode_table() {
  return {{
      {"Spawner", "Spawn objects at aimed location", "package", Color::srgb(0.2f, 0.7f, 0.3f),
       ToolgunMode::Spawner},
      {"Remover", "Remove objects (Ctrl+Z to undo)", "trash-2", Color::srgb(0.8f, 0.2f, 0.2f),
       ToolgunMode::Remover},
      {"Poster", "Place posters with custom image URLs", "image", Color::srgb(0.3f, 0.5f, 0.9f),
       ToolgunMode::Poster},
      {"Weld", "Weld two objects together (R-click to unweld)", "link",
       Color::srgb(0.9f, 0.6f, 0.1f), ToolgunMode::Weld},
  }};
}

void spawn_tool_tab(engine::Commands& commands, Entity container, const hud::UiFonts& fonts) {
  spawn_text(commands, container, bottom_margin(8), "TOOLGUN MODES", fonts.medium, 12,
             look::dim_text());
  const auto table = toolgun_mode_table();
  for (std::size_t i = 0; i < table.size(); ++i)
    spawn_mode_row(commands, container, i, table[i], fonts);
  spawn_text(commands, container, Node{.margin = UiRect::px(0, 0, 16, 4)}, "POSTER URL",
             fonts.medium, 12, look::dim_text());
  // One entity is both the button that takes the click and the text input that takes the typing.
  // PosterUrlInput is how handle_poster_url_input finds it, while handle_text_input_system works
  // on any entity with TextInput and TextInputState.
  const Entity field = spawn_child(
      commands, container,
      Node{.padding = UiRect::all(px(12)), .width = percent(100), .min_height = px(44)},
      BackgroundColor{field_background(false)}, engine::ui::BorderColor::all(field_border(false)),
      engine::ui::BorderRadius::all(8), engine::ui::Button{}, engine::ui::Interaction{},
      PosterUrlInput{}, text_input::TextInput{kMaxPosterUrlBytes}, TextInputState{});
  // The transparent background is not for show: the handler's last query asks for a
  // BackgroundColor, which it colours to mark selected text, and would not find this text without
  // one.
  spawn_text(commands, field, Node{}, std::string(kUrlInvitation), fonts.regular, 15,
             look::dim_text(), BackgroundColor{Color::transparent()}, PosterUrlText{});
  // Posters decode PNG and JPEG only.
  spawn_text(commands, container, Node{.margin = UiRect::px(0, 0, 4, 0)},
             "Enter an image URL then use the Poster tool.\nSupports PNG and JPEG.", fonts.regular,
             12, look::dim_text());
}

void shown_poster_url(std::string_view url, std::string& shown) {
  // The caller's buffer is reused, so the old content has to go before anything is appended.
  shown.clear();
  if (url.empty()) {
    shown += kUrlInvitation;
  } else if (url.size() <= kShownUrlBytes) {
    shown += url;
  } else {
    // Three bytes are kept back for the dots: a 50 byte URL is shown whole, one of 51 bytes as 47
    // and "...". A character that would straddle byte 47 is left out whole, so the result can be a
    // little shorter than 50.
    append_within(shown, url, kShownUrlBytes - 3);
    shown += "...";
  }
}

void handle_tool_item_buttons(engine::World& world) {
  const auto table = toolgun_mode_table();
  // Only rows whose interaction changed are visited, so a row held down does not set the mode and
  // log again in each frame.
  for (auto [row, interaction, background] :
       world.query<const ToolItemButton, const engine::ui::Interaction, BackgroundColor,
                   engine::Changed<engine::ui::Interaction>>()) {
    background.set_if_neq({look::by_state(interaction.state, look::item(), look::item_hovered(),
                                          look::item_pressed())});
    if (interaction.state != InteractionState::Pressed || row.index >= table.size()) continue;
    // Both fields are needed: the mode alone would leave another weapon in hand. The spawn
    // selection and poster URL are left as they were.
    auto weapons = world.resource_mut<WeaponState>();
    weapons->toolgun_mode = table[row.index].mode;
    weapons->current = Weapon::Toolgun;
    engine::log::info(kLog, "Selected toolgun mode: {}",
                      gameplay::weapons::toolgun_mode_name(table[row.index].mode));
  }
}

void handle_poster_url_input(engine::World& world) {
  const auto* mouse = world.get_resource<engine::input::ButtonInput<engine::input::MouseButton>>();
  const bool clicked = mouse && mouse->just_pressed(engine::input::MouseButton::Left);
  const auto* keys = world.get_resource<engine::input::ButtonInput<engine::input::KeyCode>>();
  const bool q_held = keys && keys->pressed(engine::input::KeyCode::KeyQ);
  // The Q that holds the menu open repeats as typed text: the field takes none until it is let go.
  bool& q_held_since_focus = world.local<QHeldSinceFocus>().value;
  // Can only turn from true to false here; the focusing click alone sets it. With Q down at the
  // click it stays true until release, and a Q pressed after that finds it false and is typed as a
  // letter.
  q_held_since_focus = q_held_since_focus && q_held;
  std::optional<Entity> focused_field;
  for (auto [field, interaction, state, background, border] :
       world.query<Entity, const engine::ui::Interaction, TextInputState, BackgroundColor,
                   engine::ui::BorderColor, engine::With<PosterUrlInput>>()) {
    // A click on a field that already has the focus changes nothing, so it does not throw away
    // what has been typed.
    if (interaction.state == InteractionState::Pressed && clicked && !state.read().focused) {
      // Editing starts from the URL in use.
      state->focused = true;
      // Makes handle_text_input_system skip its next run for this field, so input that arrived
      // with the click is not typed into it.
      state->just_focused = true;
      // Only a copy is edited: leaving with Escape drops it, and the stored URL stays in use.
      state->text = world.resource<WeaponState>().poster_url;
      state->select_all = false;
      q_held_since_focus = q_held;
    }
    // The text system clears this flag each time it skips a run, so it is set again for as long as
    // Q stays down.
    if (state.read().focused && q_held_since_focus) state->just_focused = true;
    background.set_if_neq({field_background(state.read().focused)});
    border.set_if_neq(engine::ui::BorderColor::all(field_border(state.read().focused)));
    // The text system drops the flag on its next run, so this function has to run in between.
    // Submitting empty text is allowed and clears the URL, which brings the invitation back.
    if (state.read().submitted) {
      // Typing may pass the field's limit by part of a character; the URL keeps to it.
      std::string url;
      append_within(url, state.read().text, kMaxPosterUrlBytes);
      engine::log::info(kLog, "Set poster URL to: {}", url);
      world.resource_mut<WeaponState>()->poster_url = std::move(url);
      state->focused = false;
      state->select_all = false;
      state->submitted = false;
    }
    // Checked after the submission is handled, so a field just submitted already shows its stored
    // URL in this run.
    if (state.read().focused) focused_field = field;
  }

  // Worked out in a kept buffer and written only when it differs.
  std::string& shown = world.local<std::string>();
  // These values stand for an unfocused field without a URL; the branches below change them where
  // another look is due.
  Color text_color = look::dim_text();
  Color background = Color::transparent();
  if (focused_field) {
    // No placeholder is passed: an empty field in focus shows just the caret, not the invitation.
    text_input::format_text_input_display_with_placeholder(
        *world.get<TextInputState>(*focused_field), shown, text_color, background,
        palette::accent(), std::nullopt);
  } else {
    const std::string& url = world.resource<WeaponState>().poster_url;
    shown_poster_url(url, shown);
    if (!url.empty()) text_color = palette::accent();
  }
  for (auto [text, color, back] : world.query<engine::ui::Text, engine::ui::TextColor,
                                              BackgroundColor, engine::With<PosterUrlText>>()) {
    if (text.read().value != shown) text->value = shown;
    color.set_if_neq({text_color});
    back.set_if_neq({background});
  }
}

}  // namespace client::ui::spawnmenu
