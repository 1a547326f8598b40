/*
 * Turns clicks on the item grid and on the context menu into spawn requests or a tool gun
 * selection. The menu's open item and position live in SpawnMenuState::context_menu: a right press
 * fills it, update_context_menu draws the panel from it, and a chosen option or a click elsewhere
 * empties it. Direct spawns from either place go through request_spawn, which aims with the camera
 * at that moment. Buttons and options hold a catalogue index instead of an item, so the index is
 * checked against the current catalogue before an item is read.
 */
#include "src/bin/client/ui/spawnmenu/spawning.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/common.hpp>

#include "engine/log/log.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/bin/client/components.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"
#include "src/bin/client/ui/palette.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"
#include "src/bin/client/ui/spawnmenu/item_grid.hpp"
#include "src/bin/client/ui/spawnmenu/menu_look.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu.hpp"
#include "src/bin/client/ui/spawnmenu/spawn_menu_state.hpp"
#include "src/bin/client/ui/ui_nodes.hpp"
#include "src/protocol/debug_format.hpp"
#include "src/protocol/messages.hpp"

namespace client::ui::spawnmenu {
namespace {

namespace protocol = quarvel::protocol;
using engine::Entity;
using engine::input::MouseButton;
using engine::render::Visibility;
using engine::ui::BackgroundColor;
using engine::ui::Color;
using engine::ui::InteractionState;
using engine::ui::Node;
using engine::ui::px;

constexpr std::string_view kLog = "client::ui::spawnmenu";

bool mouse_just_pressed(const engine::World& world, MouseButton button) {
  const auto* mouse = world.get_resource<engine::input::ButtonInput<MouseButton>>();
  return mouse && mouse->just_pressed(button);
}

// No player, or more than one match, gives nullopt; the aim ray then runs without an exclusion
// instead of the request being dropped.
std::optional<Entity> local_player(engine::World& world) {
  auto found = world.query<Entity, engine::With<protocol::LocalPlayer>>().single();
  if (!found) return std::nullopt;
  return std::get<0>(*found);
}

// Sends the spawn request for `item` at the aimed point; false when there is no connection, no
// single main camera or no physics to aim with.
bool request_spawn(engine::World& world, const SpawnItem& item) {
  quarvel::network::NetworkClient* client = net::connected_client(world);
  auto camera = world.query<const engine::GlobalTransform, engine::With<MainCamera>>().single();
  const auto* physics = world.get_resource<engine::physics::PhysicsWorld>();
  if (!client || !camera || !physics) return false;
  const glm::vec3 at =
      aimed_spawn_position(std::get<0>(*camera), *physics, local_player(world), item.object_type,
                           world.get_resource<systems::ClientAssetManager>());
  // The rotation is the same for every request: how the camera is turned decides the position but
  // is not passed on.
  net::send_client_message(*client,
                           protocol::ClientMessage{protocol::ClientMessage::SpawnObject{
                               item.object_type, {at.x, at.y, at.z}, {0.0f, 0.0f, 0.0f, 1.0f}}});
  // True means the message was handed to the client, not that the object exists; nothing here
  // waits for an answer from the server.
  return true;
}

// The index and action travel on the option entity itself, so handle_context_menu_options needs
// nothing else to act on a press. The caller keeps the returned entity to check that it is alive
// and to despawn it later.
Entity spawn_option(engine::Commands& commands, Entity root, std::size_t index,
                    ContextMenuAction action, std::string label, Color color,
                    engine::ui::FontHandle font) {
  const Entity option = spawn_child(
      commands, root,
      Node{.padding = engine::ui::UiRect::px(14, 14, 10, 10), .width = engine::ui::percent(100)},
      BackgroundColor{Color::transparent()}, engine::ui::BorderRadius::all(6), engine::ui::Button{},
      engine::ui::Interaction{}, ContextMenuOption{index, action});
  spawn_text(commands, option, Node{}, std::move(label), font, 15, color);
  return option;
}

// Where the context menu's top-left corner goes: at the pointer, moved left and up by as much
// as the panel (as last laid out) would reach past the window's right and bottom edges.
glm::vec2 panel_place(const engine::World& world, Entity panel, glm::vec2 pointer) {
  const auto* window = world.get_resource<engine::window::Window>();
  const auto* laid_out = world.get<engine::ui::ComputedNode>(panel);
  if (!window || !laid_out) return pointer;
  // `room` is the furthest corner at which the panel still fits. In a window 1280 wide with a
  // panel 200 wide it is 1080: a pointer at 1200 puts the panel at 1080, a pointer at 500 leaves
  // it at 500.
  const glm::vec2 room = glm::vec2(window->width(), window->height()) - laid_out->size;
  // The lower bound is applied last: a panel larger than the window makes `room` negative, and the
  // panel then starts at 0, with its top-left part in view.
  return glm::max(glm::min(pointer, room), glm::vec2(0.0f));
}

}  // namespace

float spawn_offset(const protocol::WorldObjectType& type,
                   const systems::ClientAssetManager* manager) {
  using Type = protocol::WorldObjectType;
  if (std::holds_alternative<Type::Fritzbox>(type.value)) return 0.1f;
  if (std::holds_alternative<Type::DynamicBox>(type.value)) return 0.5f;
  if (std::holds_alternative<Type::FogMachine>(type.value)) return 0.2f;
  if (std::holds_alternative<Type::Poster>(type.value)) return 0.375f;
  // std::get throws when the variant holds something else, so each kind other than Custom needs
  // its own return above this line, and so does a kind added later.
  const auto& custom = std::get<Type::Custom>(type.value);
  if (manager)
    if (auto bounds = systems::asset_collider_bounds(*manager, custom.asset_id)) {
      // The pair is read as lowest and highest corner: y from -0.2 to 1.0 gives a half height of
      // 0.6.
      const float half = (bounds->second.y - bounds->first.y) * 0.5f;
      // Bounds from the server that give no height place the object as one without bounds.
      if (std::isfinite(half)) return half;
    }
  // Reached for a custom asset when there is no manager, no bounds for the asset, or a half height
  // that is not finite.
  return 0.5f;
}

glm::vec3 aimed_spawn_position(const engine::GlobalTransform& camera,
                               const engine::physics::PhysicsWorld& physics,
                               std::optional<Entity> player, const protocol::WorldObjectType& type,
                               const systems::ClientAssetManager* manager) {
  const engine::Transform view = camera.to_transform();
  const glm::vec3 origin = view.translation;
  // Unit length matters: the hit distance and kSpawnReach are both multiplied by this vector to
  // get a point. From (0, 2, 0) looking straight down at a floor at y 0, the distance is 2 and the
  // normal (0, 1, 0), so a DynamicBox lands at (0, 0.5, 0).
  const glm::vec3 forward = glm::normalize(view.forward());
  engine::physics::QueryFilter filter;
  if (player) filter.exclude(*player);
  if (auto hit = physics.cast_ray(origin, forward, kSpawnReach, true, filter))
    return origin + forward * hit->distance + hit->normal * spawn_offset(type, manager);
  // With no surface there is no normal to lift along, so the type's offset plays no part here.
  return origin + forward * kSpawnReach;
}

void handle_spawn_item_buttons(engine::World& world) {
  const SpawnCatalogue& catalogue = current_spawn_catalogue(world);
  // The right button is handled first, and over an item it ends the run: a left press in the same
  // frame does not spawn as well. A right press beside the items goes on to the hover and left
  // press handling and leaves an open menu as it is.
  if (mouse_just_pressed(world, MouseButton::Right)) {
    // Looked up afresh, because hovered_item is brought up to date further down and still holds
    // the previous run's answer here. An item held down is Pressed, not Hovered, so it opens no
    // menu.
    std::optional<std::size_t> hovered;
    for (auto [button, interaction] :
         world.query<const SpawnItemButton, const engine::ui::Interaction>())
      if (interaction.state == InteractionState::Hovered) {
        hovered = button.index;
        break;
      }
    if (hovered) {
      const auto* window = world.get_resource<engine::window::Window>();
      if (window && window->cursor_position) {
        // Overwrites the target of a menu that is already open, which moves it to the new item
        // without closing it first.
        world.resource_mut<SpawnMenuState>()->context_menu =
            std::pair{*hovered, std::pair{window->cursor_position->x, window->cursor_position->y}};
        engine::log::info(kLog, "Opened context menu for item {}", *hovered);
      }
      return;
    }
  }
  const bool left_press = mouse_just_pressed(world, MouseButton::Left);
  std::optional<std::size_t> pressed;
  for (auto [button, interaction, background] :
       world.query<const SpawnItemButton, const engine::ui::Interaction, BackgroundColor>()) {
    background.set_if_neq({look::by_state(interaction.state, look::item(), look::item_hovered(),
                                          look::item_pressed())});
    // Read again for each button, since the previous one may have changed it. When the pointer
    // goes from item 2 to item 5, either visiting order ends at 5: item 2 clears the value only
    // while it still says 2, and item 5 sets it whenever it differs.
    const std::optional<std::size_t> hovered = world.resource<SpawnMenuState>().hovered_item;
    if (interaction.state == InteractionState::Hovered && hovered != button.index)
      world.resource_mut<SpawnMenuState>()->hovered_item = button.index;
    if (interaction.state == InteractionState::None && hovered == button.index)
      world.resource_mut<SpawnMenuState>()->hovered_item.reset();
    if (interaction.state == InteractionState::Pressed && left_press) pressed = button.index;
  }
  // Only the frame of the press counts: holding the button sends one request.
  if (pressed && *pressed < catalogue.items.size()) {
    const SpawnItem& item = catalogue.items[*pressed];
    if (request_spawn(world, item))
      engine::log::info(kLog, "Requested spawn of {}", protocol::debug_text(item.object_type));
  }
}

void update_context_menu(engine::World& world) {
  auto root = world.query<Entity, engine::With<ContextMenuRoot>>().single();
  if (!root) return;
  const Entity panel = std::get<0>(*root);
  // A copy of the target, so the rest of the function works on one value.
  const auto target = world.resource<SpawnMenuState>().context_menu;
  // Closing only hides the panel. Its options stay alive, and opening the same item again can use
  // them as they are.
  if (!target) {
    if (auto visibility = world.get_mut<Visibility>(panel))
      visibility.set_if_neq(Visibility::Hidden);
    return;
  }
  if (auto visibility = world.get_mut<Visibility>(panel))
    visibility.set_if_neq(Visibility::Visible);
  // Worked out on every run while the menu is open, so a panel whose size has changed is placed
  // correctly once it has been laid out again.
  const glm::vec2 at = panel_place(world, panel, {target->second.first, target->second.second});
  if (auto node = world.get_mut<Node>(panel)) {
    // Compared through read() first, so that an unmoved panel is not written to in every frame.
    if (node.read().left != px(at.x) || node.read().top != px(at.y)) {
      node->left = px(at.x);
      node->top = px(at.y);
    }
  }
  // Built again only for another item: options rebuilt every frame would be new entities in
  // every frame, never hovered when the pointer's next press is weighed.
  struct Built {
    std::optional<std::size_t> item;
    std::optional<std::uint64_t> catalogue;
    std::vector<Entity> options;
  };
  Built& built = world.local<Built>();
  const std::size_t index = target->first;
  const SpawnCatalogue& catalogue = current_spawn_catalogue(world);
  // The same index can mean another item after the catalogue changes, hence the fingerprint. The
  // test for empty is needed because all_of is true for an empty list, which would leave the first
  // menu without options.
  const bool standing =
      built.item == index && built.catalogue == catalogue.fingerprint && !built.options.empty() &&
      std::ranges::all_of(built.options, [&](Entity option) { return world.is_alive(option); });
  if (standing) return;
  // Some options may be gone already, for instance along with their panel, so only living ones are
  // despawned.
  for (Entity option : built.options)
    if (world.is_alive(option)) world.commands().entity(option).despawn_recursive();
  built.options.clear();
  built.item = index;
  built.catalogue = catalogue.fingerprint;

  const auto* fonts = world.get_resource<hud::UiFonts>();
  const engine::ui::FontHandle font = fonts ? fonts->regular : engine::ui::FontHandle{};
  // An index past the catalogue's end still gets a menu; pressing one of its options then only
  // closes it.
  const std::string name = index < catalogue.items.size() ? catalogue.items[index].name : "Unknown";
  engine::Commands& commands = world.commands();
  built.options.push_back(spawn_option(commands, panel, index, ContextMenuAction::Spawn,
                                       "Spawn " + name, Color::white(), font));
  built.options.push_back(spawn_option(commands, panel, index, ContextMenuAction::SpawnWithToolgun,
                                       "Spawn with Toolgun", palette::accent(), font));
}

void handle_context_menu_options(engine::World& world) {
  std::vector<ContextMenuOption>& pressed = world.local<std::vector<ContextMenuOption>>();
  // The vector is kept between runs for its storage, so the previous run's presses have to be
  // cleared. Presses are collected first and acted on once the query is done.
  pressed.clear();
  for (auto [option, interaction, background] :
       world.query<const ContextMenuOption, const engine::ui::Interaction, BackgroundColor,
                   engine::Changed<engine::ui::Interaction>>()) {
    background.set_if_neq({look::by_state(interaction.state, Color::transparent(),
                                          look::faint_highlight(), palette::accent())});
    if (interaction.state == InteractionState::Pressed) pressed.push_back(option);
  }
  if (pressed.empty()) return;
  const SpawnCatalogue& catalogue = current_spawn_catalogue(world);
  for (const ContextMenuOption& option : pressed) {
    if (option.item_index < catalogue.items.size()) {
      const SpawnItem& item = catalogue.items[option.item_index];
      // This choice sends nothing to the server; it sets the selection, the weapon and the mode
      // together, so the gun is ready to place the item.
      if (option.action == ContextMenuAction::SpawnWithToolgun) {
        auto weapons = world.resource_mut<gameplay::weapons::WeaponState>();
        weapons->spawn_selection = item.object_type;
        weapons->current = gameplay::weapons::Weapon::Toolgun;
        weapons->toolgun_mode = gameplay::weapons::ToolgunMode::Spawner;
        engine::log::info(kLog, "Set toolgun to spawn {}, switching to toolgun",
                          protocol::debug_text(item.object_type));
      } else if (request_spawn(world, item)) {
        engine::log::info(kLog, "Spawned {} from context menu",
                          protocol::debug_text(item.object_type));
      }
    }
    // Closes the menu whatever came of the press, including a request that could not be sent or an
    // index that no longer exists.
    world.resource_mut<SpawnMenuState>()->context_menu.reset();
  }
}

void close_context_menu_on_click(engine::World& world) {
  if (!mouse_just_pressed(world, MouseButton::Left) ||
      !world.resource<SpawnMenuState>().context_menu)
    return;
  // A pointer on an option leaves closing to handle_context_menu_options, which needs the press.
  // The panel's own padding is no option, so a click there closes the menu.
  for (auto [interaction] :
       world.query<const engine::ui::Interaction, engine::With<ContextMenuOption>>())
    if (interaction.state != InteractionState::None) return;
  world.resource_mut<SpawnMenuState>()->context_menu.reset();
}

}  // namespace client::ui::spawnmenu
