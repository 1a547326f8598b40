/*
 * Walks a 2D draw list once, turning each visible command into one GpuQuad and grouping neighbours
 * with the same image and clip into batches. A stack of clip rectangles, with the whole target at
 * its bottom, supplies the current clip. Command order is kept, so a quad can join only the batch
 * directly before it.
 */
#include "engine/render/vulkan/ui_batches.hpp"

#include <algorithm>
#include <variant>

#include <glm/common.hpp>

namespace engine::render::vk {
namespace {

// For rectangles that do not meet, min ends up past max on some axis; empty() is relied on to
// report that.
Rect2d intersect(const Rect2d& a, const Rect2d& b) {
  return {glm::max(a.min, b.min), glm::min(a.max, b.max)};
}

bool overlaps(const Rect2d& rect, const Rect2d& clip) {
  return !intersect(rect, clip).empty();
}

void copy4(float* out, glm::vec4 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = v.w;
}

// The kind is 0 for plain and material quads, 1 for images, 2 for single-channel glyphs and 3 for
// other glyphs. Fields not set here stay zero, so glyphs have no radii or border.
GpuQuad base_quad(const Rect2d& rect, glm::vec4 color, std::uint32_t kind) {
  GpuQuad quad{};
  copy4(quad.rect, {rect.min, rect.max});
  copy4(quad.uv, {0.0f, 0.0f, 1.0f, 1.0f});
  copy4(quad.color, color);
  quad.kind[0] = kind;
  return quad;
}

void set_radii(GpuQuad& quad, const CornerRadii& radii, glm::vec2 size) {
  CornerRadii fitted = fit_radii(radii, size);
  copy4(quad.radii, {fitted.top_left, fitted.top_right, fitted.bottom_right, fitted.bottom_left});
}

}  // namespace

CornerRadii fit_radii(CornerRadii r, glm::vec2 size) {
  r.top_left = std::max(r.top_left, 0.0f);
  r.top_right = std::max(r.top_right, 0.0f);
  r.bottom_right = std::max(r.bottom_right, 0.0f);
  r.bottom_left = std::max(r.bottom_left, 0.0f);
  float scale = 1.0f;
  // One factor serves all four corners, set by the tightest side. Top radii of 80 and 40 on a side
  // of 100 give 100 / 120, so they become about 66.7 and 33.3 and the bottom ones shrink equally.
  auto limit = [&](float sum, float side) {
    if (sum > side && sum > 0.0f) scale = std::min(scale, side / sum);
  };
  limit(r.top_left + r.top_right, size.x);
  limit(r.bottom_left + r.bottom_right, size.x);
  limit(r.top_left + r.bottom_left, size.y);
  limit(r.top_right + r.bottom_right, size.y);
  return {r.top_left * scale, r.top_right * scale, r.bottom_right * scale, r.bottom_left * scale};
}

QuadList build_quads(const Draw2dList& list, glm::vec2 size,
                     const std::function<bool(AssetId<Image>)>& is_single_channel) {
  QuadList out;
  std::vector<Rect2d> clips{{{0.0f, 0.0f}, size}};
  // A material quad opens its own batch, and the check on the last batch's material keeps the next
  // quad out of it.
  auto add = [&](const GpuQuad& quad, std::optional<AssetId<Image>> image,
                 const MaterialQuad* material = nullptr) {
    const Rect2d& clip = clips.back();
    if (material || out.batches.empty() || out.batches.back().material ||
        out.batches.back().image != image || out.batches.back().clip.min != clip.min ||
        out.batches.back().clip.max != clip.max) {
      // `first` is the index the quad is about to get, so a batch covers quads from first up to
      // first + count.
      out.batches.push_back(
          {static_cast<std::uint32_t>(out.quads.size()), 0, image, clip, material});
    }
    out.quads.push_back(quad);
    ++out.batches.back().count;
  };
  for (const Draw2dCommand& command : list.commands) {
    if (const auto* push = std::get_if<PushClip>(&command)) {
      // Intersecting with the current clip means a nested clip can only narrow: 0..100 with
      // 50..200 pushed leaves 50..100.
      clips.push_back(intersect(clips.back(), push->rect));
      continue;
    }
    if (std::holds_alternative<PopClip>(command)) {
      // A surplus pop is ignored, so the target's own clip stays and clips.back() is valid.
      if (clips.size() > 1) clips.pop_back();
      continue;
    }
    if (const auto* rect = std::get_if<RoundedRect>(&command)) {
      // A command dropped here does not reach add(), so the quads around it can still share a
      // batch.
      if (rect->rect.empty() || !overlaps(rect->rect, clips.back())) continue;
      GpuQuad quad = base_quad(rect->rect, rect->color, 0);
      set_radii(quad, rect->radii, rect->rect.size());
      const Sides<float>& w = rect->border_widths;
      copy4(quad.border, {std::max(w.left, 0.0f), std::max(w.top, 0.0f), std::max(w.right, 0.0f),
                          std::max(w.bottom, 0.0f)});
      copy4(quad.border_colors[0], rect->border_colors.left);
      copy4(quad.border_colors[1], rect->border_colors.top);
      copy4(quad.border_colors[2], rect->border_colors.right);
      copy4(quad.border_colors[3], rect->border_colors.bottom);
      add(quad, std::nullopt);
    } else if (const auto* image = std::get_if<ImageQuad>(&command)) {
      if (image->rect.empty() || !overlaps(image->rect, clips.back())) continue;
      GpuQuad quad = base_quad(image->rect, image->tint, 1);
      copy4(quad.uv, {image->uv.min, image->uv.max});
      set_radii(quad, image->radii, image->rect.size());
      add(quad, image->image);
    } else if (const auto* glyph = std::get_if<GlyphQuad>(&command)) {
      if (glyph->rect.empty() || !overlaps(glyph->rect, clips.back())) continue;
      GpuQuad quad =
          base_quad(glyph->rect, glyph->color, is_single_channel(glyph->atlas) ? 2u : 3u);
      copy4(quad.uv, {glyph->uv.min, glyph->uv.max});
      add(quad, glyph->atlas);
    } else if (const auto* material = std::get_if<MaterialQuad>(&command)) {
      if (material->rect.empty() || !overlaps(material->rect, clips.back())) continue;
      GpuQuad quad = base_quad(material->rect, glm::vec4(1.0f), 0);
      set_radii(quad, material->radii, material->rect.size());
      // The batch stores a pointer into list.commands, so the draw list must outlive the returned
      // QuadList and stay unchanged.
      add(quad, std::nullopt, material);
    }
  }
  return out;
}

}  // namespace engine::render::vk
