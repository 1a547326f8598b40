/*
 * Builds the audio debug panel, hidden at first, and switches it on and off. The root stacks a
 * title, a row with one meter column per bus, and a text block; the bars and the text carry marker
 * components by which update_audio_debug_display finds and fills them. The F5 handler changes only
 * the flag in AudioDebugState, and update_audio_debug_visibility carries that flag over to the
 * root entity. Leaving the game resets the whole state.
 */
#include <string_view>

#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/audio/debug_ui_look.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kLog = "client::audio::debug_ui";

// Sets no colour; the callers add a TextColor beside it.
engine::ui::Text mono_text(std::string value, const ui::hud::UiFonts& fonts) {
  return {.value = std::move(value), .font = fonts.mono, .font_size = 11.0f, .line_height = 1.2f};
}

// Builds one bar on its dark background with the label beneath, and returns the column without a
// parent, so the caller has to attach it.
engine::Entity spawn_meter_column(engine::Commands& commands, BusType bus,
                                  const ui::hud::UiFonts& fonts) {
  using namespace engine::ui;
  engine::Entity column = commands
                              .spawn(Node{.flex_direction = FlexDirection::Column,
                                          .align_items = AlignItems::Center,
                                          .row_gap = 2.0f})
                              .id();
  // The 100 px height is the full scale of bar_height in the meters code; changing one without the
  // other makes a full bar too short or too tall for its background.
  engine::Entity background = commands
                                  .spawn(Node{.flex_direction = FlexDirection::Row,
                                              .justify_content = JustifyContent::End,
                                              .align_items = AlignItems::Stretch,
                                              .width = px(24),
                                              .height = px(100)},
                                         BackgroundColor{Color::srgba(0.1f, 0.1f, 0.1f, 0.9f)})
                                  .id();
  // Starts empty in the bus's colour. update_audio_debug_display later sets the height in px and
  // turns the bar yellow or red at loud levels, using the bus stored here to pick the reading.
  engine::Entity bar =
      commands
          .spawn(AudioLevelMeter{bus}, Node{.width = percent(100), .height = px(0)},
                 BackgroundColor{bus_color(bus)})
          .id();
  engine::Entity label =
      commands.spawn(mono_text(std::string(look_of(bus).label), fonts), TextColor{bus_color(bus)})
          .id();
  commands.entity(background).add_child(bar);
  // The column lays out its children in the order they are added, so the background has to come
  // before the label.
  commands.entity(column).add_child(background);
  commands.entity(column).add_child(label);
  return column;
}

}  // namespace

void spawn_audio_debug_ui(engine::Commands& commands, const ui::hud::UiFonts& fonts) {
  using namespace engine::ui;
  // Starts hidden to match the default of AudioDebugState::visible; otherwise the panel could show
  // until the flag is first applied.
  engine::Entity root = commands
                            .spawn(AudioDebugRoot{}, engine::render::Visibility::Hidden,
                                   Node{.position_type = PositionType::Absolute,
                                        .flex_direction = FlexDirection::Column,
                                        .align_items = AlignItems::Start,
                                        .row_gap = 4.0f,
                                        .padding = UiRect::all(px(8)),
                                        .left = px(10),
                                        .bottom = px(10)},
                                   BackgroundColor{Color::srgba(0.0f, 0.0f, 0.0f, 0.8f)},
                                   // Over the chat and the version line, which share its corner.
                                   ZIndex{1})
                            .id();
  engine::Entity title =
      commands
          .spawn(mono_text("audio levels", fonts), TextColor{Color::srgba(0.7f, 0.7f, 0.7f, 1.0f)})
          .id();
  engine::Entity row = commands
                           .spawn(Node{.flex_direction = FlexDirection::Row,
                                       .align_items = AlignItems::End,
                                       .column_gap = 8.0f})
                           .id();
  // The order of kBusTypes is the order on screen, from left to right: main, coll, spat, ui.
  for (BusType bus : kBusTypes)
    commands.entity(row).add_child(spawn_meter_column(commands, bus, fonts));
  // Stays empty until the first refresh of the display, which replaces the whole string.
  engine::Entity text = commands
                            .spawn(AudioDebugText{}, mono_text("", fonts),
                                   TextColor{Color::srgba(0.0f, 1.0f, 0.0f, 1.0f)})
                            .id();
  commands.entity(root).add_child(title);
  commands.entity(root).add_child(row);
  commands.entity(root).add_child(text);
}

void handle_audio_debug_input(engine::World& world) {
  using engine::input::ButtonInput;
  using engine::input::KeyCode;
  const auto* keys = world.get_resource<ButtonInput<KeyCode>>();
  // just_pressed makes one key press toggle once, however long the key is held. A missing keyboard
  // resource counts as no press.
  if (!world.resource<CursorLocked>().value || !keys || !keys->just_pressed(KeyCode::F5)) return;
  auto state = world.resource_mut<AudioDebugState>();
  state->visible = !state.read().visible;
  // "an" and "aus" are German for on and off.
  engine::log::info(kLog, "audio debug: {}", state.read().visible ? "an" : "aus");
}

// Applies the flag to the panel's root alone; the entities below it are not touched here.
void update_audio_debug_visibility(engine::World& world) {
  const bool visible = world.resource<AudioDebugState>().visible;
  for (auto [visibility] :
       world.query<engine::render::Visibility, engine::With<AudioDebugRoot>>()) {
    // Written only when it differs: a visibility change lays out and restacks the whole UI.
    visibility.set_if_neq(visible ? engine::render::Visibility::Visible
                                  : engine::render::Visibility::Hidden);
  }
}

// Dropping the meter map and the attached flag makes the next game look for its meters again, so
// no entry from the previous game is used to label a reading. The panel and the meter entities
// themselves are not removed here.
void cleanup_audio_debug_state(engine::World& world) {
  *world.resource_mut<AudioDebugState>() = AudioDebugState{};
}

}  // namespace client::audio
