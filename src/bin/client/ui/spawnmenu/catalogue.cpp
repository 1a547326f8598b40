/*
 * Turns the server's asset list into the ordered list of items the spawn menu offers. Callers go
 * through current_spawn_catalogue, which hashes the manager's list, compares the hash with the one
 * kept in the SpawnCatalogue resource and rebuilds the items only when the two differ. A rebuild
 * puts the built-in objects first and then walks the list, giving an asset a readable name, a
 * colour worked out from its id and a look hash. Buttons and the tooltip refer to items by their
 * position in that vector, so its order matters.
 */
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cmath>

#include "engine/text/case_mapping.hpp"
#include "engine/text/utf8.hpp"
#include "src/bin/client/ui/field_text.hpp"

namespace client::ui::spawnmenu {
namespace {

namespace protocol = quarvel::protocol;
using engine::ui::Color;

// Has to stay in lower case: is_built_in_router folds the listed name but not this one.
constexpr std::string_view kBuiltInRouterFile = "fritzbox.glb";

// Compares without regard to ASCII case, so "FritzBox.GLB" matches too. The size check comes first
// and keeps the index within both strings.
bool is_built_in_router(std::string_view file_name) {
  if (file_name.size() != kBuiltInRouterFile.size()) return false;
  for (std::size_t i = 0; i < file_name.size(); ++i) {
    char c = file_name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBuiltInRouterFile[i]) return false;
  }
  return true;
}

// Removes the suffix as often as it repeats: "a.glb.glb" gives "a". The suffix must not be empty,
// since every name ends with an empty one and the loop would not end.
std::string_view without_suffixes(std::string_view name, std::string_view suffix) {
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return name;
}

bool is_space(char32_t c) {
  return c == U' ' || (c >= U'\t' && c <= U'\r') || c == U'\u0085' || c == U'\u00A0' ||
         c == U'\u1680' || (c >= U'\u2000' && c <= U'\u200A') || c == U'\u2028' || c == U'\u2029' ||
         c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

// sRGB from hue (degrees), saturation and lightness.
Color from_hsl(float hue, float saturation, float lightness) {
  // Expects saturation and lightness from 0 to 1. For the 0.5 and 0.55 used here, chroma is (1 -
  // 0.1) * 0.5 = 0.45.
  const float chroma = (1.0f - std::fabs(2.0f * lightness - 1.0f)) * saturation;
  const float h = hue / 60.0f;
  const float x = chroma * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
  float r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = x;
  } else if (h < 2) {
    r = x, g = chroma;
  } else if (h < 3) {
    g = chroma, b = x;
  } else if (h < 4) {
    g = x, b = chroma;
  } else if (h < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  // Shifts the channels so that their middle is the lightness. Asset id 1 has a hue of about
  // 222.5, so h is 3.71 and x is 0.131; with m at 0.325 the colour is about (0.325, 0.456, 0.775),
  // a blue.
  const float m = lightness - chroma / 2.0f;
  return Color::srgb(r + m, g + m, b + m);
}

// Hashes the value's own bytes, so T has to be a plain number: a string would contribute its
// pointer instead of its text, and padding bytes would make equal values hash differently.
template <class T>
void feed(XXH3_state_t& state, const T& value) {
  XXH3_64bits_update(&state, &value, sizeof value);
}

}  // namespace

SpawnCategory category_of_tab(std::size_t tab) {
  return tab == 1 ? SpawnCategory::Tools : SpawnCategory::Props;
}

std::string spawn_item_display_name(std::string_view file_name) {
  // ".glb" goes first, then ".gltf", so "a.gltf.glb" becomes "a" but "a.glb.gltf" keeps "a.glb".
  // The match is case-sensitive: "Chair.GLB" keeps its ending in the menu.
  const std::string_view stem = without_suffixes(without_suffixes(file_name, ".glb"), ".gltf");
  std::string name;
  bool word_start = true;
  for (const engine::text::DecodedChar& c : engine::text::decode_utf8(stem)) {
    const char32_t code_point = c.code_point == U'_' || c.code_point == U'-' ? U' ' : c.code_point;
    // A space is not written here but remembered, and comes out before the next word. Runs
    // therefore shrink to one space and the ends get none: "_old__chair_" gives "Old Chair".
    if (is_space(code_point)) {
      word_start = true;
      continue;
    }
    if (word_start) {
      if (!name.empty()) name += ' ';
      name += engine::text::upper_case(code_point);
      word_start = false;
    } else {
      engine::text::append_utf8(name, code_point);
    }
  }
  return ui::single_line_text(name, kMaxItemNameBytes);
}

Color streamed_item_color(protocol::AssetId id) {
  // Keeps the fraction of id * 0.618034 as the position on the colour wheel, which sets
  // neighbouring ids far apart: id 1 lands near 222 degrees, id 2 near 85.
  const float hue = std::fmod(static_cast<float>(id.value) * 0.618034f, 1.0f) * 360.0f;
  return from_hsl(hue, 0.5f, 0.55f);
}

std::uint64_t item_look(const protocol::WorldObjectType& type, std::string_view file_name) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  // The variant's index tells the kinds apart; for the built-in kinds it is the whole input of the
  // hash.
  feed(state, type.value.index());
  if (const auto* custom = std::get_if<protocol::WorldObjectType::Custom>(&type.value)) {
    feed(state, custom->asset_id.value);
    // The name needs no length in front, as it is the last input and the one part of varying size.
    XXH3_64bits_update(&state, file_name.data(), file_name.size());
  }
  return XXH3_64bits_digest(&state);
}

std::vector<SpawnItem> spawn_item_catalogue(const systems::ClientAssetManager& manager) {
  const auto built_in = [](std::string name, protocol::WorldObjectType type, Color color) {
    const std::uint64_t look = item_look(type);
    return SpawnItem{std::move(name), std::move(type), color, SpawnCategory::Props, false, look};
  };
  std::vector<SpawnItem> items{
      built_in("Box", {protocol::WorldObjectType::DynamicBox{}}, Color::srgb(0.6f, 0.4f, 0.2f)),
      built_in("Fritzbox", {protocol::WorldObjectType::Fritzbox{}}, Color::srgb(0.8f, 0.2f, 0.2f)),
      built_in("Fog Machine", {protocol::WorldObjectType::FogMachine{}},
               Color::srgb(0.7f, 0.7f, 0.9f)),
  };
  for (const auto& [id, listed] : manager.asset_list) {
    // This model already has its built-in entry above; without the check the menu would show it
    // twice.
    if (is_built_in_router(listed.file_name)) continue;
    protocol::WorldObjectType type{protocol::WorldObjectType::Custom{id}};
    // Taken before the push below, which moves `type` away.
    const std::uint64_t look = item_look(type, listed.file_name);
    items.push_back({spawn_item_display_name(listed.file_name), std::move(type),
                     streamed_item_color(id), SpawnCategory::Props, true, look});
  }
  return items;
}

std::uint64_t asset_list_fingerprint(const systems::ClientAssetManager& manager) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  for (const auto& [id, listed] : manager.asset_list) {
    feed(state, id.value);
    // The length marks where a name ends, so its bytes cannot run into the id of the next entry
    // and make two different lists feed the same bytes.
    feed(state, listed.file_name.size());
    XXH3_64bits_update(&state, listed.file_name.data(), listed.file_name.size());
  }
  return XXH3_64bits_digest(&state);
}

const SpawnCatalogue& current_spawn_catalogue(engine::World& world) {
  // A new resource has no fingerprint, which equals no hash, so the first call builds the items
  // even when the asset list is empty.
  if (!world.contains_resource<SpawnCatalogue>()) world.insert_resource(SpawnCatalogue{});
  const auto* manager = world.get_resource<systems::ClientAssetManager>();
  // Outside a game there is no asset list; one lasting empty list keeps the frame from allocating.
  static const systems::ClientAssetManager kNoAssets;
  const systems::ClientAssetManager& source = manager ? *manager : kNoAssets;
  const std::uint64_t fingerprint = asset_list_fingerprint(source);
  const SpawnCatalogue& current = world.resource<SpawnCatalogue>();
  // The list is hashed on every call, but an unchanged one ends here. After a rebuild, indices
  // taken from the earlier items may name something else or lie past the end.
  if (current.fingerprint == fingerprint) return current;
  auto catalogue = world.resource_mut<SpawnCatalogue>();
  catalogue->fingerprint = fingerprint;
  catalogue->items = spawn_item_catalogue(source);
  return *catalogue;
}

}  // namespace client::ui::spawnmenu
