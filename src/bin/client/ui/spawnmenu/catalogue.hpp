#pragma once
// What the spawn menu offers: three built-in objects and one entry per asset the server lists.
// An item is known by its index in the catalogue; the index names the same item as long as the
// server's list stays as it is, which `SpawnCatalogue::fingerprint` tells.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/world.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/protocol/world_object_records.hpp"

namespace client::ui::spawnmenu {

enum class SpawnCategory : std::uint8_t { Props, Tools };

struct SpawnItem {
  std::string name;
  quarvel::protocol::WorldObjectType object_type;
  engine::ui::Color color;
  SpawnCategory category = SpawnCategory::Props;
  bool is_streamed = false;  // made from a server asset
  // What the item looks like: its kind, and for a server asset its id and file name. Previews
  // are kept under it, so a server that lists other files under the same ids gets new ones.
  std::uint64_t look = 0;
};

// The category a tab index shows: 1 is Tools, anything else Props.
SpawnCategory category_of_tab(std::size_t tab);

// Item names come from the server's file names: shown on one line and cut to this length, so a
// hostile list cannot make a tooltip or menu entry of any size.
inline constexpr std::size_t kMaxItemNameBytes = 64;

// "old_wooden-chair.glb" becomes "Old Wooden Chair".
std::string spawn_item_display_name(std::string_view file_name);
// The square's colour of a server asset: its hue follows the id by the golden ratio.
engine::ui::Color streamed_item_color(quarvel::protocol::AssetId id);
// The look of an item of `type`; `file_name` counts for `Custom` only.
std::uint64_t item_look(const quarvel::protocol::WorldObjectType& type,
                        std::string_view file_name = {});

// The catalogue built from the manager's list, in the list's order.
std::vector<SpawnItem> spawn_item_catalogue(const systems::ClientAssetManager& manager);
// A fingerprint of what the catalogue is built from: the listed ids and file names, in order.
std::uint64_t asset_list_fingerprint(const systems::ClientAssetManager& manager);

// Resource: the catalogue as built for the list with `fingerprint`.
struct SpawnCatalogue {
  std::optional<std::uint64_t> fingerprint;
  std::vector<SpawnItem> items;
};

// The catalogue of the manager's current list, built again only when the list has changed, so
// frames in which nothing changed allocate nothing. Empty of streamed entries without a manager.
const SpawnCatalogue& current_spawn_catalogue(engine::World& world);

}  // namespace client::ui::spawnmenu
