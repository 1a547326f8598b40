/*
 * Packs the two menu materials into the byte blocks their shaders read, registers those shaders,
 * and keeps the aurora background in step with the clock and the window. The plugin's build has to
 * come first, because the init functions add to the shader registry it sets up; the id getters in
 * turn need the init functions to have run. Both update systems decode a background's bytes into
 * an AuroraMaterial, change one field and encode the whole block again, so the bytes hold the
 * state between frames.
 */
#include "src/bin/client/ui/main_menu/menu_materials.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <glm/common.hpp>

#include "engine/app/time.hpp"
#include "engine/assets/asset_plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/material2d.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/shapes.hpp"
#include "engine/ui/color.hpp"
#include "src/bin/client/ui/main_menu/menu_window.hpp"
#include "src/bin/client/ui/main_menu/shader_code.hpp"

namespace client::ui::main_menu {

namespace {

using engine::render::Assets;
using engine::render::FragmentShaders;
using engine::render::Material2d;
using engine::render::Mesh;
using engine::render::Mesh2d;
using engine::render::MeshMaterial2d;

constexpr const char* kLogTarget = "client::ui::main_menu";

// std140 offsets of the aurora block: scalars packed, vec2 on 8 bytes, each vec3 on 16.
constexpr std::size_t kTime = 0, kAmplitude = 4, kBlend = 8, kResolution = 16, kStop0 = 32,
                      kStop1 = 48, kStop2 = 64, kBgTop = 80, kBgBottom = 96, kAuroraSize = 112;

// Copies the raw bytes of the value without a bounds check, so the caller sizes the buffer first.
// A vec3 writes 12 bytes and leaves the rest of its 16-byte slot as it was.
template <class T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Copies the value out because a byte span need not be aligned for T. The span has to reach offset
// + sizeof(T), which from_uniforms checks once for the whole block.
template <class T>
T get(std::span<const std::uint8_t> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Never returns, so the id getters can use their pointer straight after the null check.
[[noreturn]] void stop(const char* message) {
  engine::log::error(kLogTarget, "{}", message);
  std::abort();
}

}  // namespace

std::vector<std::uint8_t> AuroraMaterial::uniforms() const {
  // Zero filling gives the std140 gaps a fixed value: color_stop_0 covers bytes 32 to 43, and
  // bytes 44 to 47 stay 0 before color_stop_1 at 48.
  std::vector<std::uint8_t> bytes(kAuroraSize, 0);
  put(bytes, kTime, time);
  put(bytes, kAmplitude, amplitude);
  put(bytes, kBlend, blend);
  put(bytes, kResolution, resolution);
  put(bytes, kStop0, color_stop_0);
  put(bytes, kStop1, color_stop_1);
  put(bytes, kStop2, color_stop_2);
  put(bytes, kBgTop, bg_color_top);
  put(bytes, kBgBottom, bg_color_bottom);
  return bytes;
}

std::optional<AuroraMaterial> AuroraMaterial::from_uniforms(std::span<const std::uint8_t> bytes) {
  // This one check covers the reads below, which end at byte 108. A longer block passes and its
  // tail is ignored.
  if (bytes.size() < kAuroraSize) return std::nullopt;
  AuroraMaterial material;
  material.time = get<float>(bytes, kTime);
  material.amplitude = get<float>(bytes, kAmplitude);
  material.blend = get<float>(bytes, kBlend);
  material.resolution = get<glm::vec2>(bytes, kResolution);
  material.color_stop_0 = get<glm::vec3>(bytes, kStop0);
  material.color_stop_1 = get<glm::vec3>(bytes, kStop1);
  material.color_stop_2 = get<glm::vec3>(bytes, kStop2);
  material.bg_color_top = get<glm::vec3>(bytes, kBgTop);
  material.bg_color_bottom = get<glm::vec3>(bytes, kBgBottom);
  return material;
}

ProgressBarGradientMaterial ProgressBarGradientMaterial::from_base_srgb(glm::vec3 srgb) {
  using engine::ui::Color;
  // The scaling is done on linear values. A channel of 1.0 stays 1.0 in linear, gives 1.3 capped
  // to 1.0 at the top and 0.7 at the bottom; only the top factor can push a channel past 1.
  const glm::vec3 linear{Color::to_linear(srgb.r), Color::to_linear(srgb.g),
                         Color::to_linear(srgb.b)};
  return {glm::vec4(glm::min(linear * 1.3f, glm::vec3(1.0f)), 1.0f),
          glm::vec4(linear * 0.7f, 1.0f)};
}

std::vector<std::uint8_t> ProgressBarGradientMaterial::uniforms() const {
  // Two vec4 values of 16 bytes fill the block exactly, so there is no padding.
  std::vector<std::uint8_t> bytes(32, 0);
  put(bytes, 0, color_top);
  put(bytes, 16, color_bottom);
  return bytes;
}

void MenuMaterialsPlugin::build(engine::App& app) const {
  engine::assets::init_asset<Mesh>(app);
  engine::assets::init_asset<Material2d>(app);
  app.init_resource<FragmentShaders>();
}

void init_aurora_shader(engine::World& world) {
  const auto id =
      world.resource_mut<FragmentShaders>()->add(shader_code::words(shader_code::aurora_frag));
  world.insert_resource(AuroraShader{id});
}

void init_progress_bar_gradient_shader(engine::World& world) {
  const auto id = world.resource_mut<FragmentShaders>()->add(
      shader_code::words(shader_code::progress_bar_gradient_frag));
  world.insert_resource(ProgressBarGradientShader{id});
}

engine::render::UiShaderId aurora_shader(const engine::World& world) {
  const AuroraShader* shader = world.get_resource<AuroraShader>();
  if (!shader) stop("Aurora shader not initialized");
  return shader->id;
}

engine::render::UiShaderId progress_bar_gradient_shader(const engine::World& world) {
  const ProgressBarGradientShader* shader = world.get_resource<ProgressBarGradientShader>();
  if (!shader) stop("Progress bar gradient shader not initialized");
  return shader->id;
}

void update_aurora_time(engine::World& world) {
  const float now = static_cast<float>(world.resource<engine::Time>().elapsed_seconds());
  auto materials = world.resource_mut<Assets<Material2d>>();
  for (auto [entity, material] :
       world.query<engine::Entity, const MeshMaterial2d, engine::With<AuroraBackground>>()) {
    // A handle whose material is not in the collection is skipped, as is a block too short for an
    // aurora.
    Material2d* target = materials->get_mut(material.handle);
    if (!target) continue;
    std::optional<AuroraMaterial> aurora = AuroraMaterial::from_uniforms(target->uniforms);
    if (!aurora) continue;
    aurora->time = now;
    target->uniforms = aurora->uniforms();
  }
}

void update_aurora_resolution(engine::World& world) {
  const std::optional<glm::vec2> size = window_logical_size(world);
  if (!size) return;
  bool changed = false;
  auto materials = world.resource_mut<Assets<Material2d>>();
  for (auto [entity, material] :
       world.query<engine::Entity, const MeshMaterial2d, engine::With<AuroraBackground>>()) {
    // Looks the material up through read access first, so that get_mut is reached only when the
    // size really differs.
    const Material2d* current = materials.read().get(material.handle);
    if (!current) continue;
    std::optional<AuroraMaterial> aurora = AuroraMaterial::from_uniforms(current->uniforms);
    // Half a pixel of tolerance on each axis: 1920 against 1920.4 is left alone, 1920 against 1921
    // is rewritten.
    if (!aurora || (std::abs(aurora->resolution.x - size->x) <= 0.5f &&
                    std::abs(aurora->resolution.y - size->y) <= 0.5f))
      continue;
    aurora->resolution = *size;
    materials->get_mut(material.handle)->uniforms = aurora->uniforms();
    changed = true;
  }
  // The quad is rebuilt only after a size change, because its mesh has the window's dimensions
  // built in.
  if (!changed) return;
  auto meshes = world.resource_mut<Assets<Mesh>>();
  for (auto [entity, mesh] :
       world.query<engine::Entity, Mesh2d, engine::With<AuroraBackground>>()) {
    // The old quad goes with its last handle.
    mesh->handle = meshes->add(engine::render::rectangle(*size));
  }
}

}  // namespace client::ui::main_menu
