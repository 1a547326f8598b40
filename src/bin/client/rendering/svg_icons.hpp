#pragma once
// SVG icons for the UI: an icon is asked for by name, pixel size and colour; its file
// ("<name>.svg") is found in the icon folder of the default asset source ("assets/icons"
// beside the program), else in the asset cache's "icons" folder, loaded through the asset
// server, rasterised into a square image (fitted and centred) and recoloured by the brightness
// of each pixel. Images are cached by (name, size, colour) for the whole run.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/assets/handle.hpp"
#include "engine/render/image.hpp"
#include "engine/ui/color.hpp"

namespace client::rendering {

// Asset: an SVG file that parsed, with its size in pixels (NaN where it has none).
struct SvgDocument {
  std::vector<std::uint8_t> bytes;
  double width = 0, height = 0;
};

// Parses `bytes` as SVG without any access outside them (external references load nothing);
// the error is the parser's.
std::expected<SvgDocument, std::string> parse_svg(std::vector<std::uint8_t> bytes);
// The document drawn into a size × size square, fitted along its longer side and centred,
// then recoloured: each pixel's luminance times the tint, its coverage times the tint's alpha.
// 8-bit sRGB RGBA with straight alpha; nothing for size 0.
std::optional<engine::render::Image> rasterise_icon(const SvgDocument& svg, std::uint32_t size,
                                                    engine::ui::Color tint);
// A colour as four sRGB bytes (each channel times 255, clamped, truncated).
std::array<std::uint8_t, 4> srgb_bytes(engine::ui::Color color);

enum class IconStatus { Loading, Ready, Failed };
struct IconResult {
  IconStatus status = IconStatus::Loading;
  engine::render::ImageHandle image;  // when Ready
  // Failed, and the first failure of this icon name: its reason was just logged.
  bool first_failure = false;
};

// Resource: the icon folders and the caches.
class SvgIconLoader {
 public:
  struct Key {
    std::string name;
    std::uint32_t size = 0;
    std::array<std::uint8_t, 4> color{};
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  std::string icons_dir = "icons";  // in the default asset source
  std::string cache_icons_dir = "cache://icons";

  // The image for (name, size, color), made once; Loading while the file is still being read.
  // An icon name's first failure is logged with its reason; later failures of the name log
  // nothing (menus ask for their icons again each time they are built).
  IconResult get_or_load_icon(engine::World& world, const std::string& name, std::uint32_t size,
                              engine::ui::Color color);

 private:
  std::unordered_map<Key, engine::render::ImageHandle, KeyHash> icon_cache_;
  // The file of each name asked for; an invalid handle: found in neither folder.
  std::unordered_map<std::string, engine::assets::Handle<SvgDocument>> svg_cache_;
  std::unordered_set<std::string> reported_;  // names whose failure was logged

  // A failed result for `name`; `message` (none: nothing to say) is logged on its first failure.
  IconResult fail(const std::string& name, std::string_view message);
};

// Registers `SvgDocument` with its loader, inserts `SvgIconLoader` and runs `load_ui_icons`.
struct SvgIconPlugin {
  void build(engine::App& app) const;
};

// Every frame: gives each node with a `UiIcon` not yet dealt with its image.
void load_ui_icons(engine::World& world);

}  // namespace client::rendering
