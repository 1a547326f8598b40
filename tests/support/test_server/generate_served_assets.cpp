// quarvel_test_server_assets OUT_DIR: writes, at build time, the files the test server serves as
// assets unless told another folder: "texture_slots.glb", a crate filling the unit box around its
// origin whose material holds a texture of its own in each of its five slots (base colour,
// normal, metallic-roughness, emissive, occlusion), for the debug overlay's texture preview.
// Each texture is one colour, and their widths tell them apart: 20, 18, 16, 14 and 12 texels.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "src/models/glb_writer.hpp"
#include "tests/support/fixtures/image_files.hpp"

namespace {

using quarvel::models::Material;
using quarvel::models::Model;
using quarvel::models::Primitive;

std::vector<std::uint8_t> png(int width, std::array<std::uint8_t, 4> rgba) {
  const std::string bytes = test::solid_png(width, width, rgba);
  return {bytes.begin(), bytes.end()};
}

Model texture_slots() {
  Model model;
  model.node_name = "TextureSlots";
  model.textures_png = {png(20, {230, 140, 40, 255}), png(18, {128, 128, 255, 255}),
                        png(16, {0, 200, 60, 255}), png(14, {40, 200, 255, 255}),
                        png(12, {200, 200, 200, 255})};
  model.materials = {Material{.name = "Slots",
                              .metallic = 1.0f,
                              .roughness = 1.0f,
                              .emissive = {1, 1, 1},
                              .texture = 0,
                              .normal_texture = 1,
                              .metallic_roughness_texture = 2,
                              .emissive_texture = 3,
                              .occlusion_texture = 4}};
  Primitive crate{.material = 0};
  const std::array<float, 4> whole{0, 0, 1, 1};
  quarvel::models::add_box(crate, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, whole, whole);
  model.primitives = {std::move(crate)};
  return model;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarvel_test_server_assets OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  if (!quarvel::models::write_glb_file(out / "texture_slots.glb", texture_slots())) {
    std::fprintf(stderr, "cannot write texture_slots.glb into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
