#include "engine/ui/ui_plugin.hpp"

#include "engine/assets/asset_plugin.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/font_library.hpp"
#include "engine/ui/glyph_atlas_image.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/layout_state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/systems.hpp"
#include "engine/ui/viewport.hpp"

namespace engine::ui {

void UiPlugin::build(App& app) const {
  assets::init_asset<Font>(app);
  assets::init_asset<render::Image>(app);
  app.world().resource<assets::AssetServer>().register_loader<Font>(
      {"ttf", "otf"}, [](std::vector<std::uint8_t> bytes, assets::LoadContext&) {
        return Font::from_bytes(std::move(bytes));
      });
  app.init_resource<DefaultFont>()
      .init_resource<UiViewport>()
      .init_resource<UiPointer>()
      .init_resource<UiStack>()
      .init_resource<UiLayoutState>()
      .init_resource<UiGlyphAtlas>()
      .init_resource<render::Draw2dList>();
  // A text is a UI leaf: one spawned without a node gets the default one, so it is laid out
  // and drawn rather than left out without a word.
  app.world().component_hooks<Text>().on_add([](World& world, Entity entity) {
    if (!world.has<Node>(entity)) world.commands().entity(entity).insert(Node{});
  });
  app.add_systems(PreUpdate, chain<read_ui_input, update_ui_interactions, update_ui_scroll>());
  app.add_systems(PostUpdate, chain<update_ui_text, update_ui_layout, update_ui_draw_list>());
}

}  // namespace engine::ui
