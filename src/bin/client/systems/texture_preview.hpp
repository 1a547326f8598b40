#pragma once
// The debug overlay's texture preview: a panel in the top-right corner with the five textures
// of the material the camera looks at, 128 x 128 pixels each under a caption, smaller where the
// window is too short for five of that size.

#include "engine/ecs/world.hpp"
#include "src/bin/client/systems/looking_at.hpp"
#include "src/bin/client/ui/hud/ui_fonts.hpp"

namespace client::systems {

struct DebugTexturePreview {};
struct DebugTextureLabel {};
// The image box of one slot.
struct DebugTextureImage {
  TextureSlot slot = TextureSlot::Albedo;
};

// The overlay's hidden text node and the hidden preview panel; `setup_game` calls it on each
// entry into the game.
void spawn_debug_texture_preview(engine::Commands& commands, const ui::hud::UiFonts& fonts);

// Shows the panel while the overlay is on and a texture is looked at, each box with its slot's
// texture.
void update_texture_preview(engine::World& world);
// Sizes the images so that the column fits the window's height.
void fit_texture_preview(engine::World& world);

}  // namespace client::systems
