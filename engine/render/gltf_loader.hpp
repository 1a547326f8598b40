#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/transform/transform.hpp"

namespace engine::render {

struct GltfPrimitive {
  MeshHandle mesh;
  StandardMaterialHandle material;
};

struct GltfNode {
  std::string name;
  engine::Transform transform;
  std::vector<GltfPrimitive> primitives;
  std::vector<std::size_t> children;
};

/// A loaded glTF scene: its nodes (meshes and materials already added to the collections) and the
/// indices of the root nodes of its default scene.
struct GltfScene {
  std::vector<GltfNode> nodes;
  std::vector<std::size_t> roots;
};

/// Where a loaded file's meshes, materials and textures go.
struct GltfTargets {
  Assets<Mesh>& meshes;
  Assets<StandardMaterial>& materials;
  Assets<Image>& images;
};

/// Reads glTF (JSON) or GLB bytes. External buffers and images are read only from below
/// `base_dir` (none when it is empty); embedded and data-URI resources always load. Primitives
/// other than triangle lists and textures that fail to decode are skipped with a warning.
std::expected<GltfScene, std::string> load_gltf(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& base_dir,
                                                GltfTargets targets);

/// Reads a .gltf or .glb file; external resources come from its folder.
std::expected<GltfScene, std::string> load_gltf_file(const std::filesystem::path& path,
                                                     GltfTargets targets);

}  // namespace engine::render
