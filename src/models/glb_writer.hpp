#pragma once
// A small writer of binary glTF files: static meshes of triangle lists with normals and
// texture coordinates, metallic-roughness materials, optional embedded PNG textures in any of
// the five slots of a material, one scene.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::models {

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

// One triangle list with one material.
struct Primitive {
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::uint32_t> indices;
  std::size_t material = 0;
};

struct Material {
  std::string name;
  std::array<float, 4> base_color{1, 1, 1, 1};  // linear
  float metallic = 0.0f;
  float roughness = 0.8f;
  std::array<float, 3> emissive{0, 0, 0};
  // Indices into `Model::textures_png`: the base colour's and those of the other slots.
  std::optional<std::size_t> texture;
  std::optional<std::size_t> normal_texture;
  std::optional<std::size_t> metallic_roughness_texture;
  std::optional<std::size_t> emissive_texture;
  std::optional<std::size_t> occlusion_texture;
};

struct Model {
  std::string node_name;  // the one node, carrying the one mesh
  std::vector<Primitive> primitives;
  std::vector<Material> materials;
  std::vector<std::vector<std::uint8_t>> textures_png;  // sampled nearest, for crisp texels
};

std::vector<std::uint8_t> write_glb(const Model& model);
// Writes the model's GLB to `path`; false when the file cannot be written.
bool write_glb_file(const std::filesystem::path& path, const Model& model);

// Appends a box from `min` to `max` to `primitive`; each face maps the texture rectangle
// `uv` (u0, v0, u1, v1), the face towards +Z (the front) maps `front_uv`.
void add_box(Primitive& primitive, Vec3f min, Vec3f max, std::array<float, 4> uv,
             std::array<float, 4> front_uv);

}  // namespace quarvel::models
