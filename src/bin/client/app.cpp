/*
 * Assembles the whole client on an `engine::App` and leaves running it to the caller. `build_app`
 * is the one entry point; the helpers before it each register one slice: plugins, resources, menu
 * systems, connect systems. Plugins go in first, then the state machine, the resources and the
 * systems, because later steps reach into the world for things that have to be there already. At
 * run time `AppState` steers the result: the enter and exit systems build and clear each screen,
 * and the per-frame menu and connecting systems run only in their own state.
 */
#include "src/bin/client/app.hpp"

#include <algorithm>
#include <chrono>

#include "engine/app/diagnostics.hpp"
#include "engine/assets/asset_plugin.hpp"
#include "engine/input/input_action_plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/physics_debug_plugin.hpp"
#include "engine/physics/physics_plugin.hpp"
#include "engine/render/particle_plugin.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/transform/transform.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window_plugin.hpp"
#include "src/bin/client/app_state.hpp"
#include "src/bin/client/asset_schedule.hpp"
#include "src/bin/client/audio/game_audio_plugin.hpp"
#include "src/bin/client/audio_schedule.hpp"
#include "src/bin/client/client_id.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/connection_request.hpp"
#include "src/bin/client/game_schedule.hpp"
#include "src/bin/client/gameplay/input.hpp"
#include "src/bin/client/gameplay/urine.hpp"
#include "src/bin/client/net/server_list.hpp"
#include "src/bin/client/rendering/fallback_texture.hpp"
#include "src/bin/client/rendering/fog_machine.hpp"
#include "src/bin/client/rendering/particle_effects.hpp"
#include "src/bin/client/rendering/poster.hpp"
#include "src/bin/client/rendering/svg_icons.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/systems/discord_rpc.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/ui/clipboard.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/keyboard_nav.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_buttons.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_display.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_focus.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_input.hpp"
#include "src/bin/client/ui/main_menu/connect_panel_state.hpp"
#include "src/bin/client/ui/main_menu/connecting_screen.hpp"
#include "src/bin/client/ui/main_menu/main_menu.hpp"
#include "src/bin/client/ui/main_menu/menu_materials.hpp"
#include "src/bin/client/ui/main_menu/menu_transition.hpp"
#include "src/bin/client/ui/main_menu/server_address.hpp"
#include "src/bin/client/ui/main_menu/server_browser.hpp"
#include "src/bin/client/ui/main_menu/settings_panel.hpp"
#include "src/bin/client/ui/text_input.hpp"
#include "src/network/deferred_client_network_plugin.hpp"
#include "src/physics/source_physics.hpp"

namespace client {

namespace {

// The audio decoders' own modules are chatty at info; everything else logs from info up.
constexpr std::string_view kLogFilter =
    "info,engine::audio::decoder::core=warn,engine::audio::decoder::ogg=warn,"
    "engine::audio::decoder::mp3=warn";

// Milliseconds beyond what the clock can hold are capped instead of wrapping negative.
engine::Duration max_frame_delta(std::uint64_t milliseconds) {
  // The cast rounds down to whole milliseconds, so `kLimit` still fits when it is converted back
  // to `engine::Duration`.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(engine::Duration::max()).count());
  // The default of 250 passes through unchanged, while 18446744073709551615, which the command
  // line accepts, comes out as `kLimit`.
  return std::chrono::milliseconds(std::min(milliseconds, kLimit));
}

// The engine's standard set: logging, window and input, transforms, rendering (its asset types
// alone when headless) and UI.
void add_default_plugins(engine::App& app, Presentation presentation) {
  // The filter is set ahead of the plugins below. `AssetPlugin` is the exception, since
  // `build_app` adds it before calling in here.
  engine::log::set_filter(kLogFilter);
  if (presentation == Presentation::Windowed) app.add_plugins(engine::window::WindowPlugin{});
  app.add_plugins(engine::TransformPlugin{});
  if (presentation == Presentation::Windowed) {
    // Exactly one of the two render plugins is added, so code that runs in both modes may rely
    // only on the asset types.
    app.add_plugins(engine::render::RenderPlugin{});
  } else {
    app.add_plugins(engine::render::RenderAssetsPlugin{});
  }
  // Added in both modes, after the render plugin, so headless tests still have the UI plugin to
  // drive.
  app.add_plugins(engine::ui::UiPlugin{});
}

// Adds everything but `AssetPlugin`, the standard set first and the game's own plugins on top of
// it. Past the standard set only the audio plugin depends on `presentation`; a plugin that needs a
// window or a device has to branch in the same way or headless tests will meet it.
void add_plugins(engine::App& app, Presentation presentation) {
  add_default_plugins(app, presentation);
  app.add_plugins(engine::FrameTimeDiagnosticsPlugin{});
  app.add_plugins(engine::physics::PhysicsPlugin{}, engine::physics::PhysicsDebugPlugin{},
                  quarvel::physics::SourcePhysicsPlugin{});
  app.add_plugins(quarvel::network::DeferredClientNetworkPlugin{});
  app.add_plugins(ui::main_menu::MenuMaterialsPlugin{});
  app.add_plugins(engine::render::ParticlePlugin{});
  app.add_plugins(rendering::fog_machine::FogMachinePlugin{});
  app.add_plugins(rendering::SvgIconPlugin{}, rendering::ParticleEffectsPlugin{},
                  rendering::poster::PosterPlugin{});
  app.add_plugins(ui::keyboard_nav::KeyboardNavPlugin{});
  app.add_plugins(ui::text_input::TextInputPlugin{});
  app.add_plugins(systems::DiscordRpcPlugin{});
  app.add_plugins(gameplay::input::LocalPlayerInputPlugin{}, engine::input::InputActionPlugin{},
                  engine::physics::CharacterControllerPlugin{});
  app.add_plugins(gameplay::urine::UrinationPlugin{});
  // Headless apps mix each frame's own time with no device, so tests hear what they step.
  if (presentation == Presentation::Windowed) {
    app.add_plugins(audio::GameAudioPlugin{});
  } else {
    app.add_plugins(audio::GameAudioPlugin{.engine = {.output = engine::audio::OutputKind::Manual},
                                           .mix_each_frame = true});
  }
}

// Needs the plugins in place, since it changes the existing `VirtualTime` instead of inserting
// one. `insert_resource` is used where the starting value comes from `config` or a function,
// `init_resource` where the default will do.
void insert_resources(engine::App& app, const AppConfig& config) {
  // One step is a sixtieth of a second, so the default maximum delta of 250 ms is worth 15 steps
  // (0.25 × 60). Raising either number raises the work a single slow frame can ask for.
  app.insert_resource(engine::FixedTime::from_hz(60.0));
  app.world().resource_mut<engine::VirtualTime>()->set_max_delta(
      max_frame_delta(config.max_delta_ms));
  app.insert_resource(ClientId{config.client_id});
  // Fills the connect panel's fields from the start-up configuration, so the menu opens with the
  // server and the name already worked out.
  app.insert_resource(initial_main_menu_input(config.server_text, config.player_name));
  app.init_resource<ui::main_menu::FocusedInput>();
  app.init_resource<ui::main_menu::TextSelection>();
  app.init_resource<ui::main_menu::ServerAddressResolver>();
  app.init_resource<ui::UiClipboard>();
  app.init_resource<ClientState>();
  app.init_resource<CursorLocked>();
  app.insert_resource(config.settings);
  app.init_resource<PauseMenuState>();
  app.init_resource<PendingEffectStops>();
  app.init_resource<ui::main_menu::ConnectionProgress>();
  app.insert_resource(net::new_server_list_state());
  app.init_resource<ui::main_menu::MainMenuSettingsInitialized>();
  insert_game_resources(app);
}

// Start-up, entering and leaving the main menu, and the menu's frame and start-up sequence.
void add_main_menu_systems(engine::App& app) {
  using namespace ui::main_menu;
  // These belong to `Startup` and not to entering the menu, so coming back to the menu does not
  // set them up again.
  app.add_systems(engine::Startup,
                  engine::systems<init_aurora_shader, init_progress_bar_gradient_shader,
                                  rendering::setup_fallback_texture>());
  // Runs on every entry into the menu, including a return from a game or a cancelled connection,
  // so these three systems must cope with being run again.
  app.add_systems(
      engine::on_enter(AppState::MainMenu),
      engine::systems<spawn_main_menu, systems::setup_startup_assets, net::init_server_list>());
  // Counterpart of `spawn_main_menu`. Anything new that the menu spawns has to be covered here, or
  // it stays on screen in the next state.
  app.add_systems(engine::on_exit(AppState::MainMenu), engine::system<cleanup_main_menu>());
  // The sequence shows the connect panel until its cross-fade ends and the panel switch
  // decides after; chained, so what a frame shows does not depend on the run order.
  app.add_systems(
      engine::Update,
      engine::group(
          {engine::systems<systems::start_startup_download, systems::check_startup_downloads,
                           update_loading_progress>(),
           engine::chain<handle_epilepsy_skip, animate_menu_transition, update_main_menu_panels>(),
           engine::systems<update_aurora_time, update_aurora_resolution>(),
           engine::systems<net::update_server_list, sync_server_list_rows, update_server_list_ui,
                           handle_server_list_clicks, handle_refresh_button>(),
           engine::systems<handle_main_menu_settings_button, handle_main_menu_back_button,
                           handle_main_menu_settings_controls, handle_main_menu_graphics_settings,
                           handle_main_menu_discord_rpc_setting, init_main_menu_settings_display,
                           init_main_menu_discord_rpc_display>()})
          .run_if(engine::in_state(AppState::MainMenu)));
}

// The connect panel, the connection request and the connecting screen. They run in this order
// so that a request raised by any key or button of a frame is consumed in that same frame and
// never outlives the menu.
void add_connect_systems(engine::App& app) {
  using namespace ui::main_menu;
  // The connecting screen lives exactly as long as its state: spawned on entry, removed on exit,
  // whether the attempt succeeds or is cancelled.
  app.add_systems(engine::on_enter(AppState::Connecting),
                  engine::system<spawn_connecting_screen>());
  app.add_systems(engine::on_exit(AppState::Connecting),
                  engine::system<cleanup_connecting_screen>());
  // Gated on `Connecting`, so these systems can count on the screen having been requested by the
  // enter system above.
  app.add_systems(engine::Update,
                  engine::systems<monitor_connection_state, update_connecting_status,
                                  animate_connecting_spinner, handle_connecting_cancel_button>()
                      .run_if(engine::in_state(AppState::Connecting)));
  // A second `MainMenu` group beside the one in `add_main_menu_systems`; a system added here is
  // not part of that group's chain.
  app.add_systems(
      engine::Update,
      engine::systems<handle_input_field_clicks, handle_main_menu_button_focus,
                      handle_connect_button, handle_text_input, check_connection_request,
                      update_input_fields, update_input_field_borders, update_error_message>()
          .run_if(engine::in_state(AppState::MainMenu)));
}

}  // namespace

// The order of the calls matters: `insert_resources` changes a resource that must already exist,
// and `add_asset_systems` reads the task pools from the world while the app is still being built.
// Systems are registered last, once the state they are gated on has been set up.
void build_app(engine::App& app, const AppConfig& config, Presentation presentation) {
  engine::assets::AssetPlugin assets;
  assets.sources.add("cache", config.cache_dir, /*filled_at_run_time=*/true);
  app.add_plugins(assets);
  add_plugins(app, presentation);
  // The client starts in the menu even when a server was given on the command line.
  app.init_state(AppState::MainMenu);
  insert_resources(app, config);
  add_main_menu_systems(app);
  add_connect_systems(app);
  add_game_systems(app);
  add_asset_systems(app, config.cache_dir);
  // Has no state condition, so it runs in every state, unlike the menu and connecting systems.
  app.add_systems(engine::Update, engine::system<ui::hud::settle_ui_fonts>());
  add_audio_systems(app);
}

}  // namespace client
