#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/render/draw2d.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/computed_text.hpp"
#include "engine/ui/glyph_atlas_image.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/systems.hpp"
#include "engine/ui/viewport.hpp"

namespace engine::ui {
namespace {

using render::Rect2d;

Rect2d scaled(const Rect& r, float scale) {
  return {r.min * scale, r.max * scale};
}

bool overlaps(const Rect2d& a, const Rect2d& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

render::CornerRadii radii(const BorderRadius* radius, float scale) {
  if (!radius) return {};
  return {radius->top_left * scale, radius->top_right * scale, radius->bottom_right * scale,
          radius->bottom_left * scale};
}

// Glyph quads of a text relative to its block. Returns false when the atlas started over
// meanwhile, which voids every quad built before (in this text and in others).
bool build_glyph_quads(ComputedText& text, UiGlyphAtlas& atlas, FontLibrary& fonts, float scale,
                       Color color) {
  const std::uint64_t generation = atlas.atlas.generation();
  text.quads.clear();
  text.quads_scale = scale;
  const float pixel_size = text.shaped.font_size * scale;
  for (const ShapedGlyph& glyph : text.shaped.glyphs) {
    const AtlasGlyph* entry = atlas.atlas.get(fonts, glyph.font, glyph.glyph, pixel_size);
    if (atlas.atlas.generation() != generation) return false;
    if (!entry || entry->width == 0) continue;
    const glm::vec2 origin{std::round(glyph.x * scale) + entry->left,
                           std::round(glyph.y * scale) - entry->top};
    render::GlyphQuad quad;
    quad.rect = {origin, origin + glm::vec2(entry->width, entry->height)};
    quad.uv = {glm::vec2(entry->x, entry->y),
               glm::vec2(entry->x + entry->width, entry->y + entry->height)};
    quad.color = color.vec4();
    text.quads.push_back(quad);
  }
  // The atlas may have grown while adding glyphs: normalise with its final size.
  const glm::vec2 atlas_size{float(atlas.atlas.width()), float(atlas.atlas.height())};
  for (render::GlyphQuad& quad : text.quads) {
    quad.uv.min /= atlas_size;
    quad.uv.max /= atlas_size;
  }
  text.quads_atlas_generation = generation;
  text.quads_atlas_height = atlas.atlas.height();
  return true;
}

// Each node's commands (clips aside), kept until something it is drawn from changes.
struct DrawCache {
  struct Entry {
    Entity entity;
    bool valid = false;
    std::vector<render::Draw2dCommand> commands;
    // Where the last full assembly put them, to patch a change in place.
    bool drawn = false;
    std::size_t offset = 0;
    std::optional<Rect> clip;
  };
  std::vector<Entry> entries;  // by entity index
  std::vector<Entity> dirty;   // invalidated since the last assembly
  // A patched node's new commands, before they are copied over its entry's.
  std::vector<render::Draw2dCommand> patched;
  bool assembled = false;  // the list holds a full assembly that entries describe
  float scale = 0.0f;
  glm::vec2 screen{0.0f};
  std::uint64_t atlas_generation = UINT64_MAX;
  std::uint32_t atlas_height = 0;

  void invalidate(Entity entity) {
    if (entity.index < entries.size()) entries[entity.index].valid = false;
    dirty.push_back(entity);
  }
  void invalidate_all() {
    for (Entry& entry : entries) entry.valid = false;
    assembled = false;
  }
};

// Marks the nodes whose `C` changed or was removed.
template <class C>
bool invalidate_changed(World& world, DrawCache& cache) {
  bool any = false;
  for (auto [entity] : world.query<Entity, Changed<C>>()) {
    cache.invalidate(entity);
    any = true;
  }
  for (Entity entity : world.removed<C>()) {
    cache.invalidate(entity);
    any = true;
  }
  return any;
}

// Marks the entries whose sources changed; returns whether anything drawn may have changed.
bool invalidate(World& world, DrawCache& cache, const UiGlyphAtlas& atlas) {
  const UiViewport& viewport = world.resource<UiViewport>();
  bool changed = false;
  if (world.is_resource_changed<UiStack>()) {
    cache.assembled = false;
    changed = true;
  }
  if (cache.scale != viewport.scale() || cache.screen != viewport.physical_size ||
      cache.atlas_generation != atlas.atlas.generation() ||
      cache.atlas_height != atlas.atlas.height()) {
    cache.scale = viewport.scale();
    cache.screen = viewport.physical_size;
    cache.atlas_generation = atlas.atlas.generation();
    cache.atlas_height = atlas.atlas.height();
    cache.invalidate_all();
    changed = true;
  }
  changed |= invalidate_changed<ComputedNode>(world, cache);
  changed |= invalidate_changed<BackgroundColor>(world, cache);
  changed |= invalidate_changed<BorderColor>(world, cache);
  changed |= invalidate_changed<BorderRadius>(world, cache);
  changed |= invalidate_changed<TextColor>(world, cache);
  changed |= invalidate_changed<Text>(world, cache);
  changed |= invalidate_changed<ComputedText>(world, cache);
  changed |= invalidate_changed<UiImage>(world, cache);
  changed |= invalidate_changed<UiMaterial>(world, cache);
  return changed;
}

// The commands of one node; false when the glyph atlas started over on the way.
bool build_node(World& world, Entity entity, const ComputedNode& node, float scale,
                const Rect2d& visible_area, UiGlyphAtlas& atlas, FontLibrary& fonts,
                std::vector<render::Draw2dCommand>& out) {
  const Rect2d box = scaled(node.rect(), scale);
  const auto* radius = world.get<BorderRadius>(entity);
  const auto* background = world.get<BackgroundColor>(entity);
  const auto* border_color = world.get<BorderColor>(entity);
  const Edges& border = node.border;
  const bool has_border =
      border_color && (border.left + border.right + border.top + border.bottom) > 0;
  if ((background && background->color.a > 0.0f) || has_border) {
    render::RoundedRect rect;
    rect.rect = box;
    rect.color = background ? background->color.vec4() : glm::vec4(0.0f);
    rect.radii = radii(radius, scale);
    if (has_border) {
      rect.border_widths = {border.left * scale, border.top * scale, border.right * scale,
                            border.bottom * scale};
      rect.border_colors = {border_color->left.vec4(), border_color->top.vec4(),
                            border_color->right.vec4(), border_color->bottom.vec4()};
    }
    out.emplace_back(rect);
  }
  if (const auto* material = world.get<UiMaterial>(entity))
    out.emplace_back(render::MaterialQuad{box, material->shader, material->uniforms,
                                          std::vector<assets::AssetId<render::Image>>(
                                              material->images.begin(), material->images.end()),
                                          radii(radius, scale)});

  const glm::vec2 content_min =
      node.position + glm::vec2(border.left + node.padding.left, border.top + node.padding.top);
  const glm::vec2 content_max =
      node.position + node.size -
      glm::vec2(border.right + node.padding.right, border.bottom + node.padding.bottom);
  if (const auto* image = world.get<UiImage>(entity)) {
    render::ImageQuad quad;
    quad.rect = {content_min * scale, content_max * scale};
    quad.image = image->image;
    quad.tint = image->tint.vec4();
    quad.radii = radii(radius, scale);
    out.emplace_back(quad);
  }
  if (world.has<ComputedText>(entity)) {
    ComputedText& computed = world.get_mut<ComputedText>(entity).bypass_change_detection();
    const auto* color = world.get<TextColor>(entity);
    const Color text_color = color ? color->color : Color::white();
    if (computed.quads_scale != scale ||
        computed.quads_atlas_generation != atlas.atlas.generation() ||
        computed.quads_atlas_height != atlas.atlas.height() ||
        (!computed.quads.empty() && computed.quads.front().color != text_color.vec4())) {
      if (!build_glyph_quads(computed, atlas, fonts, scale, text_color)) return false;
    }
    // Centred lines sit in the middle of the content box, left ones at its left edge.
    const auto* text = world.get<Text>(entity);
    float shift = 0.0f;
    if (text && text->justify == Justify::Center)
      shift = ((content_max.x - content_min.x) - computed.shaped.size.width) / 2.0f;
    const glm::vec2 origin = glm::round((content_min + glm::vec2(shift, 0.0f)) * scale);
    for (const render::GlyphQuad& glyph : computed.quads) {
      render::GlyphQuad quad = glyph;
      quad.rect.min += origin;
      quad.rect.max += origin;
      if (!overlaps(quad.rect, visible_area)) continue;
      quad.atlas = atlas.image;
      out.emplace_back(quad);
    }
  }
  return true;
}

// Where a node may draw, in physical pixels: the screen cut by its clip.
Rect2d visible_area_of(const ComputedNode& node, const DrawCache& cache) {
  const Rect2d screen{{0.0f, 0.0f}, cache.screen};
  if (!node.clip) return screen;
  const Rect2d clip = scaled(*node.clip, cache.scale);
  return {glm::max(clip.min, screen.min), glm::min(clip.max, screen.max)};
}

bool is_drawn(const ComputedNode* node, const DrawCache& cache) {
  return node && node->visible &&
         overlaps(scaled(node->rect(), cache.scale), visible_area_of(*node, cache));
}

// Rewrites the commands of the changed nodes where they stand in `list`. False when that is
// not possible (a node appeared, vanished, moved to another clip or changed its number of
// commands, or the atlas started over): the list then needs a full assembly.
bool patch_list(World& world, DrawCache& cache, UiGlyphAtlas& atlas, FontLibrary& fonts,
                render::Draw2dList& list) {
  std::vector<render::Draw2dCommand>& commands = cache.patched;
  for (Entity entity : cache.dirty) {
    const ComputedNode* node = world.get<ComputedNode>(entity);
    const bool known =
        entity.index < cache.entries.size() && cache.entries[entity.index].entity == entity;
    if (!known) {
      if (is_drawn(node, cache)) return false;
      continue;
    }
    DrawCache::Entry& entry = cache.entries[entity.index];
    if (entry.valid) continue;  // listed twice
    if (is_drawn(node, cache) != entry.drawn) return false;
    if (!entry.drawn) continue;
    if (node->clip != entry.clip) return false;
    commands.clear();
    if (!build_node(world, entity, *node, cache.scale, visible_area_of(*node, cache), atlas, fonts,
                    commands))
      return false;
    if (commands.size() != entry.commands.size()) return false;
    std::copy(commands.begin(), commands.end(),
              list.commands.begin() + static_cast<std::ptrdiff_t>(entry.offset));
    // Copied rather than swapped: the sizes match, so neither list ever has to grow again.
    std::copy(commands.begin(), commands.end(), entry.commands.begin());
    entry.valid = true;
  }
  return true;
}

// Fills `list` in draw order; false when the glyph atlas started over on the way.
bool build_list(World& world, DrawCache& cache, UiGlyphAtlas& atlas, FontLibrary& fonts,
                render::Draw2dList& list) {
  const float scale = cache.scale;
  for (DrawCache::Entry& entry : cache.entries) entry.drawn = false;
  std::optional<Rect> pushed;
  for (Entity entity : world.resource<UiStack>().entities) {
    const ComputedNode* node = world.get<ComputedNode>(entity);
    if (!is_drawn(node, cache)) continue;
    const Rect2d visible_area = visible_area_of(*node, cache);
    if (pushed != node->clip) {
      if (pushed) list.push(render::PopClip{});
      if (node->clip) list.push(render::PushClip{visible_area});
      pushed = node->clip;
    }
    if (cache.entries.size() <= entity.index) cache.entries.resize(entity.index + 1);
    DrawCache::Entry& entry = cache.entries[entity.index];
    if (!entry.valid || entry.entity != entity) {
      entry.commands.clear();
      if (!build_node(world, entity, *node, scale, visible_area, atlas, fonts, entry.commands))
        return false;
      entry.entity = entity;
      entry.valid = true;
    }
    entry.drawn = true;
    entry.offset = list.commands.size();
    entry.clip = node->clip;
    list.commands.insert(list.commands.end(), entry.commands.begin(), entry.commands.end());
  }
  if (pushed) list.push(render::PopClip{});
  return true;
}

}  // namespace

void update_ui_draw_list(World& world) {
  UiGlyphAtlas& atlas = world.resource_mut<UiGlyphAtlas>().bypass_change_detection();
  DrawCache& cache = world.local<DrawCache>();
  if (!invalidate(world, cache, atlas)) return;
  FontLibrary fonts(world.resource_mut<assets::Assets<Font>>().bypass_change_detection(),
                    world.resource_mut<DefaultFont>().bypass_change_detection());
  auto images = world.resource_mut<render::Assets<render::Image>>();
  if (!images.read().contains(atlas.image)) {
    render::Image image;
    image.format = render::ImageFormat::R8Unorm;
    image.sampler.address_u = image.sampler.address_v = render::AddressMode::ClampToEdge;
    image.mipmaps = false;
    atlas.image = images->add(std::move(image));
    atlas.uploaded_version = 0;
  }
  // Refilled in place: the list keeps its capacity from frame to frame.
  render::Draw2dList& list = world.resource_mut<render::Draw2dList>().bypass_change_detection();
  if (!cache.assembled || !patch_list(world, cache, atlas, fonts, list)) {
    // A second pass sees every glyph in the emptied atlas; only a frame needing more glyphs
    // than the atlas holds gets a third, whose missing glyphs are then left out.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0 || cache.atlas_generation != atlas.atlas.generation()) {
        cache.atlas_generation = atlas.atlas.generation();
        cache.invalidate_all();
      }
      list.clear();
      if (build_list(world, cache, atlas, fonts, list)) break;
    }
    cache.assembled = true;
  }
  cache.atlas_height = atlas.atlas.height();
  cache.dirty.clear();
  world.resource_mut<render::Draw2dList>().set_changed();

  if (atlas.uploaded_version != atlas.atlas.version()) {
    if (render::Image* image = images->get_mut(atlas.image)) {
      image->width = atlas.atlas.width();
      image->height = atlas.atlas.height();
      image->pixels = atlas.atlas.pixels();
    }
    atlas.uploaded_version = atlas.atlas.version();
  }
}

}  // namespace engine::ui
