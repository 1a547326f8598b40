#pragma once
// The main menu's two shader materials: the animated aurora on the full-window background quad
// and the vertical gradient in the loading bar's fill. Their fields travel to the shaders as one
// uniform block each (std140), so the values are kept in the renderer's material as bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/app/app.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/draw2d.hpp"

namespace client::ui::main_menu {

// Marker of the menu's background quad.
struct AuroraBackground {};

// Colours are handed to the shader as given, without conversion.
struct AuroraMaterial {
  float time = 0.0f;
  float amplitude = 1.0f;
  float blend = 0.5f;
  glm::vec2 resolution{1920.0f, 1080.0f};
  glm::vec3 color_stop_0{0.322f, 0.153f, 1.0f};
  glm::vec3 color_stop_1{0.486f, 1.0f, 0.404f};
  glm::vec3 color_stop_2{0.322f, 0.153f, 1.0f};
  glm::vec3 bg_color_top{0.05f, 0.02f, 0.15f};
  glm::vec3 bg_color_bottom{0.0f, 0.0f, 0.0f};

  std::vector<std::uint8_t> uniforms() const;
  // Nothing when the bytes are too short to be an aurora's.
  static std::optional<AuroraMaterial> from_uniforms(std::span<const std::uint8_t> bytes);
  bool operator==(const AuroraMaterial&) const = default;
};

// Linear RGBA.
struct ProgressBarGradientMaterial {
  glm::vec4 color_top{1.0f};
  glm::vec4 color_bottom{1.0f};

  // The loading bar's colours from one sRGB base colour: brighter (capped at 1) at the top,
  // darker at the bottom.
  static ProgressBarGradientMaterial from_base_srgb(glm::vec3 srgb);
  std::vector<std::uint8_t> uniforms() const;
};

// Resources: the registered fragment shaders, set once at start-up.
struct AuroraShader {
  engine::render::UiShaderId id;
};
struct ProgressBarGradientShader {
  engine::render::UiShaderId id;
};

// The asset collections and shader registry the materials need, also in an app that does not
// draw (the render plugin adds the same ones when it is there).
struct MenuMaterialsPlugin {
  void build(engine::App& app) const;
};

// Start-up systems: register each shader and keep its id.
void init_aurora_shader(engine::World& world);
void init_progress_bar_gradient_shader(engine::World& world);

// The registered shader ids; a material made before its shader was registered is a broken
// start-up order, which stops the program.
engine::render::UiShaderId aurora_shader(const engine::World& world);
engine::render::UiShaderId progress_bar_gradient_shader(const engine::World& world);

// Systems in the main menu: the aurora's clock, and its size following the window.
void update_aurora_time(engine::World& world);
void update_aurora_resolution(engine::World& world);

}  // namespace client::ui::main_menu
