#include "engine/ui/components.hpp"
#include "engine/ui/computed_text.hpp"
#include "engine/ui/font_library.hpp"
#include "engine/ui/systems.hpp"

namespace engine::ui {

void update_ui_text(World& world) {
  auto font_assets = world.get_resource_mut<assets::Assets<Font>>();
  auto default_font = world.get_resource_mut<DefaultFont>();
  if (!font_assets || !default_font) return;
  // A font that arrived or went changes how every text using it (or falling back) looks.
  const bool fonts_changed = world.is_resource_changed<assets::Assets<Font>>();
  // Loading the default font on first use is not a change others need to see.
  FontLibrary fonts(font_assets.bypass_change_detection(), default_font.bypass_change_detection());
  TextShaper& shaper = world.local<TextShaper>();
  auto reshape = [&](Entity entity, const Text& text) {
    const TextStyle style{text.font, text.font_size, text.line_height, text.justify,
                          text.wrap_width};
    if (auto existing = world.get_mut<ComputedText>(entity)) {
      // Shaped again into the lists it has; its quads are built anew (into theirs) when drawn.
      shaper.shape(fonts, text.value, style, existing->shaped);
      existing->quads_atlas_generation = ComputedText::kNoQuads;
    } else {
      ComputedText computed;
      shaper.shape(fonts, text.value, style, computed.shaped);
      world.commands().entity(entity).insert(std::move(computed));
    }
  };
  for (auto [entity] : world.query<Entity, With<ComputedText>, Without<Text>>())
    world.commands().entity(entity).remove<ComputedText>();
  if (fonts_changed) {
    for (auto [entity, text] : world.query<Entity, const Text>()) reshape(entity, text);
  } else {
    for (auto [entity, text] : world.query<Entity, const Text, Changed<Text>>())
      reshape(entity, text);
  }
}

}  // namespace engine::ui
