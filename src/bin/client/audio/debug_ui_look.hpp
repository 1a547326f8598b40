#pragma once
// How the audio debug overlay shows each bus: its label and colour, in meter order.

#include <array>
#include <string_view>

#include "engine/ui/color.hpp"
#include "src/bin/client/audio/debug_markers.hpp"

namespace client::audio {

inline constexpr std::array<BusType, 4> kBusTypes = {BusType::Main, BusType::Collision,
                                                     BusType::Spatial, BusType::Ui};

constexpr std::string_view bus_label(BusType bus) {
  switch (bus) {
    case BusType::Main:
      return "main";
    case BusType::Collision:
      return "coll";
    case BusType::Spatial:
      return "spat";
    case BusType::Ui:
      return "ui";
  }
  return "";
}

constexpr std::string_view bus_name(BusType bus) {
  switch (bus) {
    case BusType::Main:
      return "Main";
    case BusType::Collision:
      return "Collision";
    case BusType::Spatial:
      return "Spatial";
    case BusType::Ui:
      return "Ui";
  }
  return "";
}

inline engine::ui::Color bus_color(BusType bus) {
  switch (bus) {
    case BusType::Main:
      return engine::ui::Color::srgb(1.0f, 1.0f, 1.0f);
    case BusType::Collision:
      return engine::ui::Color::srgb(1.0f, 0.5f, 0.0f);
    case BusType::Spatial:
      return engine::ui::Color::srgb(0.0f, 1.0f, 0.5f);
    case BusType::Ui:
      return engine::ui::Color::srgb(0.5f, 0.5f, 1.0f);
  }
  return engine::ui::Color::white();
}

}  // namespace client::audio
