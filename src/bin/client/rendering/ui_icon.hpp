#pragma once
// The request for an icon on a UI node: the icon system rasterises the named SVG at `size`
// pixels in `color` and gives the node the image; until then the node shows nothing.

#include <cstdint>
#include <string>

#include "engine/ui/color.hpp"

namespace client::rendering {

struct UiIcon {
  std::string name;  // the file is the name followed by ".svg" in the icon folders
  engine::ui::Color color = engine::ui::Color::white();
  std::uint32_t size = 0;  // width and height of the image in pixels
  bool loaded = false;     // the request has been dealt with
};

}  // namespace client::rendering
