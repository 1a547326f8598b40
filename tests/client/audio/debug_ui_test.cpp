/*
 * Drives the audio debug overlay without mixing any sound: the tests write loudness readings onto
 * the meter entities and step the app in small slices of time. F5 goes through the input system to
 * the visibility of the root, the readings are assigned to buses, and the display system turns
 * them into text, bar heights and log lines. Time matters throughout, because the text is renewed
 * on a timer that runs only while the overlay is shown. Each test builds its own app, and one
 * update has already run when its constructor returns.
 */
#include <gtest/gtest.h>

#include "engine/audio/components.hpp"
#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "src/bin/client/audio/buses.hpp"
#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/debug_ui.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "tests/support/harness/harness.hpp"

namespace client::audio {
namespace {

using namespace std::chrono_literals;
using engine::audio::LoudnessMeterNode;
using engine::audio::LoudnessMeterReading;
using engine::input::ButtonInput;
using engine::input::KeyCode;

// The overlay over the game's buses. Nothing is mixed: the test writes the meters' readings.
struct Overlay {
  Overlay() {
    // Half volume makes the scaling visible in the text: 50% for the master, and 0.0050 for the
    // collision bus after its factor of 0.01.
    app.insert_resource(GameSettings{.audio_volume = 0.5f});
    app.add_plugins(GameAudioPlugin{.engine = {.output = engine::audio::OutputKind::Manual}});
    app.init_resource<CursorLocked>();
    app.init_resource<AudioDebugState>();
    app.init_resource<ButtonInput<KeyCode>>();
    app.add_systems(engine::Update,
                    engine::systems<handle_audio_debug_input, update_audio_debug_visibility,
                                    update_audio_debug_display, setup_main_bus_monitor,
                                    map_loudness_nodes_to_buses>());
    spawn_audio_debug_ui(app.world().commands(), ui::hud::UiFonts{});
    // This first update also lets the monitor system attach the main bus's meter, so four meters
    // exist before a test begins.
    app.update_by(10ms);
  }

  void press_f5(bool cursor_locked) {
    app.world().resource_mut<CursorLocked>()->value = cursor_locked;
    auto keys = app.world().resource_mut<ButtonInput<KeyCode>>();
    // Lets go of the key from an earlier call first; otherwise a second call would find F5 still
    // held and would not count as a new press.
    keys->release_all();
    keys->clear();
    keys->press(KeyCode::F5);
    app.update_by(10ms);
    // Ends the press as a new event while the key stays down. Without this, the next update could
    // toggle the overlay again.
    app.world().resource_mut<ButtonInput<KeyCode>>()->clear();
  }

  std::vector<engine::Entity> meters() { return app.entities_with<LoudnessMeterNode>(); }

  // Every meter reads `momentary`, the main one with `peak` on its louder channel.
  void read_meters(std::map<BusType, double> momentary, float peak = 0.5f) {
    for (auto [meter, marker] :
         app.world()
             .query<engine::Entity, const BusTypeMarker, engine::With<LoudnessMeterNode>>()) {
      engine::audio::LoudnessReading reading{.measured = true,
                                             .momentary_lufs = momentary[marker.bus],
                                             .integrated_lufs = -20.0,
                                             .peak = {peak / 2, peak}};
      app.world().insert(meter, LoudnessMeterReading{reading});
    }
    // The meters of the three buses are reached through their chains, which works before the
    // overlay has mapped them.
    for (auto [bus, chain] : app.world().query<const AudioBus, const BusChain>()) {
      BusType type = bus == AudioBus::Spatial     ? BusType::Spatial
                     : bus == AudioBus::Collision ? BusType::Collision
                                                  : BusType::Ui;
      engine::audio::LoudnessReading reading{.measured = true,
                                             .momentary_lufs = momentary[type],
                                             .integrated_lufs = -20.0,
                                             .peak = {0.1f, 0.1f}};
      app.world().insert(chain.meter, LoudnessMeterReading{reading});
    }
  }

  std::string text() {
    return std::get<0>(
               *app.world().query<const engine::ui::Text, engine::With<AudioDebugText>>().single())
        .value;
  }
  engine::render::Visibility visibility() {
    return std::get<0>(*app.world()
                            .query<const engine::render::Visibility, engine::With<AudioDebugRoot>>()
                            .single());
  }

  engine::log::Capture log;
  test::HeadlessApp app;
};

// A press with a free cursor neither shows the overlay nor writes a log line. The log keeps
// everything it has captured, so the absence of "an" has to be checked before the press that
// produces it.
TEST(AudioDebugOverlay, F5TogglesItOnlyWhileTheCursorIsCaptured) {
  Overlay overlay;
  EXPECT_EQ(overlay.visibility(), engine::render::Visibility::Hidden);
  overlay.press_f5(false);
  EXPECT_EQ(overlay.visibility(), engine::render::Visibility::Hidden);
  EXPECT_FALSE(overlay.log.contains("audio debug: an"));
  overlay.press_f5(true);
  EXPECT_EQ(overlay.visibility(), engine::render::Visibility::Visible);
  EXPECT_TRUE(overlay.log.contains("audio debug: an"));
  overlay.press_f5(true);
  EXPECT_EQ(overlay.visibility(), engine::render::Visibility::Hidden);
  EXPECT_TRUE(overlay.log.contains("audio debug: aus"));
}

TEST(AudioDebugOverlay, AttachesOneMainBusMeterPerRunAndMapsTheFourMetersOnce) {
  Overlay overlay;
  ASSERT_EQ(overlay.meters().size(), 4u);  // three bus meters and the main bus's
  EXPECT_TRUE(
      overlay.app.world().resource<AudioDebugState>().meter_buses.empty());  // none measured
  // An empty map is enough here: every reading becomes 0 LUFS but is flagged as measured, and that
  // is what the mapping waits for.
  overlay.read_meters({});
  overlay.app.update_by(10ms);
  // A copy, since the state it comes from is reset further down.
  const auto mapped = overlay.app.world().resource<AudioDebugState>().meter_buses;
  ASSERT_EQ(mapped.size(), 4u);
  for (auto [bus, chain] : overlay.app.world().query<const AudioBus, const BusChain>()) {
    const BusType expected = bus == AudioBus::Spatial     ? BusType::Spatial
                             : bus == AudioBus::Collision ? BusType::Collision
                                                          : BusType::Ui;
    EXPECT_EQ(mapped.at(chain.meter), expected);
  }

  // Leaving the game and coming back: the state is reset, the meter is found again.
  cleanup_audio_debug_state(overlay.app.world());
  overlay.app.update_frames(3, 10ms);
  EXPECT_EQ(overlay.meters().size(), 4u);
  EXPECT_TRUE(overlay.app.world().resource<AudioDebugState>().monitor_attached);
  EXPECT_EQ(overlay.app.world().resource<AudioDebugState>().meter_buses.size(), 4u);
  EXPECT_EQ(overlay.log.count("Attaching a loudness monitor"), 1u);
}

// The timer ignores hidden time. By the first text check 60 ms have passed since the app started,
// but only 40 ms of them with the overlay visible, so the 50 ms are not yet full.
TEST(AudioDebugOverlay, ShowsLevelsAndVolumesEveryTwentiethOfASecondWhileShown) {
  Overlay overlay;
  overlay.read_meters({{BusType::Main, -3.0},
                       {BusType::Collision, -10.0},
                       {BusType::Spatial, -30.0},
                       {BusType::Ui, -70.0}});
  // Bare emitters without a sample suffice, because the "[3 active]" in the text is a count of
  // these entities.
  for (int i = 0; i < 3; ++i) overlay.app.world().spawn(CollisionSoundEmitter{});
  overlay.app.update_by(10ms);
  overlay.press_f5(true);
  overlay.app.update_by(30ms);
  EXPECT_EQ(overlay.text(), "");  // 40 ms shown so far
  overlay.app.update_by(20ms);
  // The columns are padded to a fixed width, so the comparison covers the alignment as well as the
  // values.
  EXPECT_EQ(overlay.text(),
            "master vol: 50%\n"
            "\n"
            "main:    -3.0 LUFS  peak:  -6.0 dB\n"
            "coll:   -10.0 LUFS  vol: 0.0050 (x0.01) [3 active]\n"
            "spat:   -30.0 LUFS  vol: 0.50\n"
            "ui:     -70.0 LUFS  vol: 0.50");
  struct Bar {
    float height;
    engine::ui::Color color;
  };
  std::map<BusType, Bar> bars;
  for (auto [meter, node, color] : overlay.app.world()
                                       .query<const AudioLevelMeter, const engine::ui::Node,
                                              const engine::ui::BackgroundColor>()) {
    bars[meter.bus] = {node.height.value, color.color};
  }
  // Heights map -60 to 0 LUFS onto 0 to 100: -3 gives 57 / 60 = 95, -10 gives 83.33 and -30 gives
  // 50. Anything lower, such as the -70 of the Ui bus, stops at 0.
  EXPECT_FLOAT_EQ(bars[BusType::Main].height, 95.0f);
  EXPECT_EQ(bars[BusType::Main].color, engine::ui::Color::srgb(1, 0, 0));
  EXPECT_NEAR(bars[BusType::Collision].height, 83.33f, 0.01f);
  EXPECT_EQ(bars[BusType::Collision].color, engine::ui::Color::srgb(1, 1, 0));
  EXPECT_FLOAT_EQ(bars[BusType::Spatial].height, 50.0f);
  EXPECT_EQ(bars[BusType::Spatial].color, engine::ui::Color::srgb(0, 1, 0.5f));
  EXPECT_FLOAT_EQ(bars[BusType::Ui].height, 0.0f);
  EXPECT_EQ(bars[BusType::Ui].color, engine::ui::Color::srgb(0.5f, 0.5f, 1));
  // Loud buses are logged, quiet ones (-59 and below) are not.
  EXPECT_TRUE(overlay.log.contains("audio debug: Spatial momentary=-30.0 integrated=-20.0"));
  EXPECT_FALSE(overlay.log.contains("audio debug: Ui momentary"));

  // Hidden, nothing changes; shown again, the old text stays until the timer runs out.
  overlay.press_f5(true);
  overlay.read_meters({{BusType::Main, -20.0}});
  // 100 ms pass while hidden, twice the period, and the new reading of -20 must still not appear.
  overlay.app.update_frames(10, 10ms);
  overlay.press_f5(true);
  EXPECT_NE(overlay.text().find("main:    -3.0"), std::string::npos);
  // Another 50 ms in view completes the period, whatever part of it had run before the overlay was
  // hidden.
  overlay.app.update_frames(5, 10ms);
  EXPECT_NE(overlay.text().find("main:   -20.0"), std::string::npos);
}

}  // namespace
}  // namespace client::audio
