/*
 * Draws SVG icons as tinted square textures and attaches them to UI entities. Each frame
 * load_ui_icons passes unfinished requests to SvgIconLoader, which keeps two caches: parsed
 * documents by name, and finished images by name, size and colour. A request reports Loading until
 * the asset server has parsed the file, then the document is rasterised on the calling thread and
 * the image cached. A request is closed once it is ready or has failed, so only loading ones come
 * back the next frame.
 */
#include "src/bin/client/rendering/svg_icons.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/asset_plugin.hpp"
#include "engine/assets/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/components.hpp"
#include "src/bin/client/rendering/ui_icon.hpp"

namespace client::rendering {
namespace {

constexpr std::string_view kLog = "client::rendering::svg_icons";
// Icons drawn in `currentColor` (the usual way) come out white, so the tint colours them.
constexpr std::string_view kUserStyle = "svg { color: #ffffff; }";

struct HandleDeleter {
  // The handle is a reference-counted GObject, so it is released by dropping a reference, not by
  // `delete`.
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using SvgHandle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// A handle without a base file: references to other files resolve to nothing.
std::expected<SvgHandle, std::string> open_svg(std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  SvgHandle handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (!handle) {
    // The text is copied before the error that owns it is freed.
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return std::unexpected(message);
  }
  // Has to follow parsing and precede drawing, as the style applies to the loaded document.
  rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(kUserStyle.data()),
                             kUserStyle.size(), nullptr);
  return handle;
}

// The standard sRGB curve, with its straight part near black. Linear 0.5 gives about 0.735, which
// becomes byte 187.
double to_srgb(float linear) {
  const double c = linear;
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

std::uint8_t byte_of(double value) {
  // Clamping lets NaN through, and converting NaN to an integer is undefined, so it is caught
  // first.
  if (std::isnan(value)) return 0;
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Colours are kept linear: a channel given in sRGB comes back a hair off, which a thousandth of
// a step puts right before truncating.
std::uint8_t channel_byte(double srgb) {
  // Without the small addition a channel that comes back as 127.9999 would be cut to 127 instead
  // of 128.
  return byte_of(srgb * 255.0 + 1e-3);
}

}  // namespace

std::array<std::uint8_t, 4> srgb_bytes(engine::ui::Color color) {
  // Alpha skips the curve because it is a coverage value, not a light level.
  return {channel_byte(to_srgb(color.r)), channel_byte(to_srgb(color.g)),
          channel_byte(to_srgb(color.b)), channel_byte(color.a)};
}

std::expected<SvgDocument, std::string> parse_svg(std::vector<std::uint8_t> bytes) {
  auto handle = open_svg(bytes);
  if (!handle) return std::unexpected(handle.error());
  SvgDocument document;
  gdouble width = 0, height = 0;
  // This call fails when the size cannot be turned into pixels without knowing the surroundings,
  // as with width="100%".
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle->get(), &width, &height)) {
    // Sizes in percent: the view box gives the proportions.
    gboolean has_viewbox = false;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle->get(), nullptr, nullptr, nullptr, nullptr,
                                         &has_viewbox, &viewbox);
    // NaN marks an unknown size. Parsing still succeeds, and rasterise_icon decides what to do
    // about it.
    width = has_viewbox ? viewbox.width : std::nan("");
    height = has_viewbox ? viewbox.height : std::nan("");
  }
  document.width = width;
  document.height = height;
  // The source bytes are kept instead of the parsed handle, so each rasterising opens its own
  // handle from them.
  document.bytes = std::move(bytes);
  return document;
}

std::optional<engine::render::Image> rasterise_icon(const SvgDocument& svg, std::uint32_t size,
                                                    engine::ui::Color tint) {
  if (size == 0) return std::nullopt;
  auto handle = open_svg(svg.bytes);
  if (!handle) return std::nullopt;
  // One missing side borrows the other, which makes the icon square. If both are missing, the NaN
  // fails the comparison below and no image is made.
  const double w = std::isnan(svg.width) ? svg.height : svg.width;
  const double h = std::isnan(svg.height) ? svg.width : svg.height;
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  // Fits the longer side and centres the shorter. A 200x100 icon at size 64 has scale 0.32, so it
  // is drawn 64x32 with 16 pixels free above and below.
  const double scale = size / std::max(w, h);
  const RsvgRectangle viewport{(size - w * scale) / 2.0, (size - h * scale) / 2.0, w * scale,
                               h * scale};
  const int side = static_cast<int>(size);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  // Cairo reports failure through a status and not a null pointer, and even a failed surface has
  // to be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* context = cairo_create(surface);
  GError* error = nullptr;
  // An error is only logged; whatever was drawn before it still becomes the image.
  if (!rsvg_handle_render_document(handle->get(), context, &viewport, &error)) {
    engine::log::warn(kLog, "Failed to render SVG: {}", error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  cairo_destroy(context);
  // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(surface);

  const std::array<std::uint8_t, 4> t = srgb_bytes(tint);
  engine::render::Image image;
  image.width = size;
  image.height = size;
  image.format = engine::render::ImageFormat::Rgba8Srgb;
  image.mipmaps = false;
  image.sampler.address_u = engine::render::AddressMode::ClampToEdge;
  image.sampler.address_v = engine::render::AddressMode::ClampToEdge;
  image.pixels.resize(std::size_t(size) * size * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < size; ++y) {
    // Rows are found by the stride, which may be larger than the width times 4.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (std::uint32_t x = 0; x < size; ++x) {
      // Premultiplied, in the machine's byte order.
      const std::uint32_t p = row[x];
      const float a = float(p >> 24), r = float((p >> 16) & 0xff), g = float((p >> 8) & 0xff),
                  b = float(p & 0xff);
      std::uint8_t* out = &image.pixels[(std::size_t(y) * size + x) * 4];
      // Fully transparent pixels have no colour to recover, so they are written as zeros.
      if (a == 0.0f) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      // Dividing by alpha undoes the premultiplication. Alpha 128 with all colours at 64 gives a
      // brightness of about 0.5, so the tint is halved while alpha stays 128 under an opaque tint.
      const float m = std::max(a, 1.0f);
      // The icon's own hue is dropped and only its brightness scales the tint: white parts take
      // the full tint and black parts stay black.
      const float lum =
          std::clamp(0.299f * (r / m) + 0.587f * (g / m) + 0.114f * (b / m), 0.0f, 1.0f);
      out[0] = byte_of(lum * float(t[0]));
      out[1] = byte_of(lum * float(t[1]));
      out[2] = byte_of(lum * float(t[2]));
      out[3] = byte_of(a * float(t[3]) / 255.0f);
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

std::size_t SvgIconLoader::KeyHash::operator()(const Key& key) const {
  // Mixes in the same name, size and colour bytes that tell keys apart, so equal keys hash
  // equally.
  std::size_t hash = std::hash<std::string>{}(key.name);
  hash = hash * 31 + key.size;
  for (std::uint8_t c : key.color) hash = hash * 31 + c;
  return hash;
}

IconResult SvgIconLoader::fail(const std::string& name, std::string_view message) {
  // Failures are remembered by name alone, so an icon that fails in several sizes or colours is
  // reported once.
  const bool first = reported_.insert(name).second;
  if (first && !message.empty()) engine::log::warn(kLog, "{}", message);
  return {IconStatus::Failed, {}, first};
}

IconResult SvgIconLoader::get_or_load_icon(engine::World& world, const std::string& name,
                                           std::uint32_t size, engine::ui::Color color) {
  // The colour is keyed as bytes, so two colours that round to the same bytes share one image.
  const Key key{name, size, srgb_bytes(color)};
  if (auto cached = icon_cache_.find(key); cached != icon_cache_.end())
    return {IconStatus::Ready, cached->second};
  const auto& server = world.resource<engine::assets::AssetServer>();
  auto source = svg_cache_.find(name);
  if (source == svg_cache_.end()) {
    const std::string file = name + ".svg";
    std::optional<std::string> path;
    // The first folder that has the file wins, so an icon in `icons_dir` hides one of the same
    // name in `cache_icons_dir`.
    for (const std::string& folder : {icons_dir, cache_icons_dir}) {
      const std::string candidate = folder + "/" + file;
      if (auto resolved = server.sources().resolve(candidate);
          resolved && std::filesystem::is_regular_file(*resolved)) {
        path = candidate;
        break;
      }
    }
    if (!path) return fail(name, fmt::format("Icon '{}' not found in any icons directory", name));
    // Stored as soon as loading starts, so later calls reuse the handle and skip the folder
    // search. A name that was not found is not stored and is searched for again if asked.
    source = svg_cache_.emplace(name, server.load<SvgDocument>(*path)).first;
  }
  switch (server.load_state(source->second)) {
    case engine::assets::LoadState::Loaded:
      break;
    case engine::assets::LoadState::Failed:
      return fail(
          name, fmt::format("Failed to parse SVG: {}",
                            server.load_error(source->second.untyped()).value_or("unknown error")));
    default:
      return {IconStatus::Loading, {}};
  }
  const SvgDocument* document =
      world.resource<engine::assets::Assets<SvgDocument>>().get(source->second);
  // The load state can be ahead of the stored asset, so a missing document counts as still
  // loading.
  if (!document) return {IconStatus::Loading, {}};
  std::optional<engine::render::Image> image = rasterise_icon(*document, size, color);
  // The empty message leaves the logging to the caller, which goes by `first_failure`.
  if (!image) return fail(name, {});
  engine::render::ImageHandle handle =
      world.resource_mut<engine::assets::Assets<engine::render::Image>>()->add(std::move(*image));
  icon_cache_.emplace(key, handle);
  return {IconStatus::Ready, handle};
}

void SvgIconPlugin::build(engine::App& app) const {
  engine::assets::init_asset<SvgDocument>(app);
  // The loader only parses; size and tint are not known until an icon is requested.
  app.world().resource<engine::assets::AssetServer>().register_loader<SvgDocument>(
      {"svg"}, [](std::vector<std::uint8_t> bytes, engine::assets::LoadContext&) {
        return parse_svg(std::move(bytes));
      });
  app.init_resource<SvgIconLoader>();
  app.add_systems(engine::Update, engine::system<load_ui_icons>());
}

void load_ui_icons(engine::World& world) {
  // Gathered first, because the loop below changes the world while it works.
  std::vector<engine::Entity> waiting;
  for (auto [entity, icon] :
       world.query<engine::Entity, const UiIcon, engine::Without<engine::ui::UiImage>>())
    if (!icon.loaded) waiting.push_back(entity);
  if (waiting.empty()) return;
  SvgIconLoader& loader = *world.resource_mut<SvgIconLoader>();
  for (engine::Entity entity : waiting) {
    // A copy, since the loader is handed the whole world and may change it during the call.
    const UiIcon request = *world.get<UiIcon>(entity);
    const IconResult result =
        loader.get_or_load_icon(world, request.name, request.size, request.color);
    // `loaded` stays false, so this entity is picked up again next frame.
    if (result.status == IconStatus::Loading) continue;
    if (result.status == IconStatus::Ready)
      world.commands().entity(entity).insert(engine::ui::UiImage{result.image});
    else if (result.first_failure)
      engine::log::warn(kLog, "Failed to load icon: {}", request.name);
    // Set on failure too, otherwise a missing icon would be searched for on disk every frame.
    world.get_mut<UiIcon>(entity)->loaded = true;
  }
}

}  // namespace client::rendering
