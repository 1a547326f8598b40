/*
 * Turns the digits, the wheel and the left click into a choice of weapon in `WeaponState`, and
 * mirrors that state onto the HUD entities. A digit or wheel step moves `pending` and opens the
 * selector; a click copies `pending` to `current`, while the timeout drops it. The three update
 * functions read the same resource, so they have to run after the input handler to show a change
 * in the same frame. They write to a component only where its value differs, which keeps unchanged
 * HUD entities from being marked as changed.
 */
#include "src/bin/client/gameplay/weapon_selector.hpp"

#include <array>

#include "engine/app/time.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/components.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/conditions.hpp"
#include "src/bin/client/gameplay/camera_tool_state.hpp"
#include "src/bin/client/gameplay/weapon_input.hpp"
#include "src/bin/client/gameplay/weapon_sounds.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"

namespace client::gameplay::weapons {
namespace {

using engine::input::ButtonInput;
using engine::input::KeyCode;
using engine::input::MouseButton;
using engine::render::Visibility;
using engine::ui::Color;

constexpr float kConfirmVolume = 0.015f;
constexpr float kSwitchVolume = 0.01f;

constexpr std::array<Weapon, 2> kUtility{Weapon::Physgun, Weapon::Cigarette};
constexpr std::array<Weapon, 2> kTools{Weapon::Toolgun, Weapon::Camera};
constexpr std::array<KeyCode, 6> kDigits{KeyCode::Digit1, KeyCode::Digit2, KeyCode::Digit3,
                                         KeyCode::Digit4, KeyCode::Digit5, KeyCode::Digit6};

// The member pointer picks the sound, so callers need not test whether `WeaponSounds` exists;
// without it nothing plays.
void play(engine::World& world, engine::audio::SampleHandle WeaponSounds::*sound, float volume) {
  if (const auto* sounds = world.get_resource<WeaponSounds>())
    play_weapon_sound(world.commands(), sounds->*sound, volume);
}

// Steps 3 and 4 of the input: the digits, then the wheel. True when the selection changed.
bool change_selection(engine::World& world, WeaponState& state) {
  bool changed = false;
  if (const auto* keys = world.get_resource<ButtonInput<KeyCode>>()) {
    for (std::size_t i = 0; i < kDigits.size(); ++i) {
      if (!keys->just_pressed(kDigits[i])) continue;
      const auto slot = static_cast<std::uint8_t>(i + 1);
      const auto weapons = slot_weapons(slot);
      // Digits 2 to 5 belong to slots without weapons: they neither open the selector nor restart
      // its timer.
      if (weapons.empty()) continue;
      // The digit of the slot already shown steps to its next weapon, another digit starts at its
      // slot's first. With the physics gun shown and the index at 0, Digit1 gives (0 + 1) % 2 = 1,
      // the cigarette; pressed again it gives 2 % 2 = 0.
      state.slot_cycle_index = weapon_slot(shown_weapon(state)) == slot
                                   ? (state.slot_cycle_index + 1) % weapons.size()
                                   : 0;
      state.pending = weapons[state.slot_cycle_index];
      changed = true;
    }
  }
  if (!world.contains_resource<engine::Messages<engine::input::MouseWheel>>()) return changed;
  const auto* camera = world.get_resource<CameraToolState>();
  // Tests the equipped weapon, not the highlighted one: while the camera zooms, wheel steps leave
  // the selection alone.
  const bool camera_zooms = state.current == Weapon::Camera && camera && camera->zooming;
  for (const engine::input::MouseWheel& wheel : world.read_messages<engine::input::MouseWheel>()) {
    if (camera_zooms || wheel.y == 0.0f) continue;
    const auto i = static_cast<std::size_t>(shown_weapon(state));
    // Relies on the enum running from 0 without gaps. A positive step goes back: from Physgun, (0
    // + 4 - 1) % 4 = 3, Cigarette; adding the count first keeps the unsigned value from wrapping
    // below zero.
    const std::size_t next =
        wheel.y > 0.0f ? (i + kWeaponCount - 1) % kWeaponCount : (i + 1) % kWeaponCount;
    state.pending = static_cast<Weapon>(next);
    state.slot_cycle_index = 0;
    changed = true;
  }
  return changed;
}

}  // namespace

std::uint8_t weapon_slot(Weapon weapon) {
  // Must agree with `kUtility` and `kTools`, because the cycling compares this slot with the digit
  // pressed. A weapon not named here falls into slot 6.
  return weapon == Weapon::Physgun || weapon == Weapon::Cigarette ? 1 : 6;
}

std::span<const Weapon> slot_weapons(std::uint8_t slot) {
  if (slot == 1) return kUtility;
  if (slot == 6) return kTools;
  return {};
}

std::string_view slot_label(std::uint8_t slot) {
  static constexpr std::array<std::string_view, 6> kLabels{"Utility", "Pistols",    "SMGs",
                                                           "Rifles",  "Explosives", "Tools"};
  return slot >= 1 && slot <= kLabels.size() ? kLabels[slot - 1] : std::string_view{};
}

void handle_weapon_input(engine::World& world) {
  // Leaves before the timeout as well, so an open selector stays open until input is allowed
  // again.
  if (!weapon_input_allowed(world) || ui::spawnmenu::spawn_menu_open(world) ||
      physgun_holding_object(world))
    return;
  auto state = world.resource_mut<WeaponState>();
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  auto mouse = world.get_resource_mut<ButtonInput<MouseButton>>();
  // Comes before the digits and the wheel: a click confirms what was highlighted in earlier
  // frames, and a digit pressed in the same frame is ignored.
  if (mouse && mouse.read().just_pressed(MouseButton::Left) && state.read().selector_open) {
    // The click is the selector's: no weapon fires on it.
    mouse->clear_just_pressed(MouseButton::Left);
    // Emptying `pending` makes `shown_weapon` fall back to the weapon just equipped.
    if (auto pending = std::exchange(state->pending, std::nullopt)) {
      state->current = *pending;
      play(world, &WeaponSounds::confirm_sound, kConfirmVolume);
    }
    state->selector_open = false;
    return;
  }
  if (change_selection(world, *state)) {
    state->selector_open = true;
    state->selector_opened_at = now;
    play(world, &WeaponSounds::switch_sound, kSwitchVolume);
  }
  // Counted from the last change, not from the first opening: a change at 10 s keeps the selector
  // open up to and including 12 s. Nothing is equipped on this path.
  if (state.read().selector_open && now - state.read().selector_opened_at > kSelectorHideSeconds) {
    state->selector_open = false;
    state->pending.reset();
  }
}

void update_weapon_selector_items(engine::World& world) {
  const Weapon shown = shown_weapon(world.resource<WeaponState>());
  for (auto [item, background] :
       world.query<const WeaponSelectorItem, engine::ui::BackgroundColor>()) {
    const Color wanted = item.weapon == shown ? Color::srgba(0.3f, 0.5f, 0.8f, 1.0f)
                                              : Color::srgba(0.2f, 0.2f, 0.2f, 0.8f);
    if (background.read().color != wanted) background->color = wanted;
  }
}

void update_weapon_selector_visibility(engine::World& world) {
  const Visibility wanted =
      world.resource<WeaponState>().selector_open ? Visibility::Visible : Visibility::Hidden;
  for (auto [visibility] : world.query<Visibility, engine::With<WeaponSelectorRoot>>())
    if (visibility.read() != wanted) *visibility = wanted;
}

void update_current_weapon_display(engine::World& world) {
  const Weapon current = world.resource<WeaponState>().current;
  for (auto [text, visibility] :
       world.query<engine::ui::Text, Visibility, engine::With<CurrentWeaponDisplay>>()) {
    // The text keeps its old string while hidden; the next weapon other than the camera shows it
    // again and corrects it.
    if (current == Weapon::Camera) {
      if (visibility.read() != Visibility::Hidden) *visibility = Visibility::Hidden;
      continue;
    }
    if (visibility.read() != Visibility::Inherited) *visibility = Visibility::Inherited;
    const std::string_view name = weapon_display_name(current);
    if (text.read().value != name) text->value = name;
  }
}

}  // namespace client::gameplay::weapons
