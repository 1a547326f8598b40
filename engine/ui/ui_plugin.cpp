#include "engine/ui/ui_plugin.hpp"

#include "engine/render/draw2d.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/viewport.hpp"
#include "engine/ui/font_library.hpp"
#include "engine/ui/glyph_atlas_image.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/layout_state.hpp"
#include "engine/ui/systems.hpp"

namespace engine::ui {

void UiPlugin::build(App& app) const {
  app.init_resource<FontLibrary>()
      .init_resource<UiViewport>()
      .init_resource<UiPointer>()
      .init_resource<UiStack>()
      .init_resource<UiLayoutState>()
      .init_resource<UiGlyphAtlas>()
      .init_resource<render::Draw2dList>()
      .init_resource<render::Assets<render::Image>>();
  app.add_systems(PreUpdate, chain<read_ui_input, update_ui_interactions, update_ui_scroll>());
  app.add_systems(PostUpdate, chain<update_ui_text, update_ui_layout, update_ui_draw_list>());
}

}  // namespace engine::ui
