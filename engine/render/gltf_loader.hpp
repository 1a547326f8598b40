#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/load_context.hpp"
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

/// A glTF scene: its nodes, whose meshes and materials are assets of their own, and the indices of
/// the root nodes of the file's default scene. An asset ("model.glb#Scene0").
struct GltfScene {
  std::vector<GltfNode> nodes;
  std::vector<std::size_t> roots;
};

/// A glTF file loaded through the asset server ("model.glb"). Its scene is the sub-asset
/// "Scene0"; meshes, materials and textures are "Mesh<n>", "Material<n>" and "Texture<n>".
struct Gltf {
  std::vector<Handle<GltfScene>> scenes;
};

/// Where a file's meshes, materials and textures go.
struct GltfTargets {
  std::function<MeshHandle(Mesh)> add_mesh;
  std::function<StandardMaterialHandle(StandardMaterial)> add_material;
  std::function<ImageHandle(Image)> add_image;
  /// A texture that could not be decoded: a handle whose load has failed, so the failure can be
  /// shown on the surface, or nothing to leave the slot empty.
  std::function<std::optional<ImageHandle>(const std::string& error)> add_failed_image;

  /// Straight into the collections (the frame thread); textures that fail are left out.
  static GltfTargets into(Assets<Mesh>& meshes, Assets<StandardMaterial>& materials,
                          Assets<Image>& images);
  /// As labelled sub-assets of the file a loader is loading.
  static GltfTargets labelled(assets::LoadContext& context);
};

/// Reads glTF (JSON) or GLB bytes. External buffers and images are read only from below
/// `base_dir` (none when it is empty); embedded and data-URI resources always load. Primitives
/// other than triangle lists are skipped with a warning; textures that fail to decode are
/// warned about and given to `add_failed_image`.
std::expected<GltfScene, std::string> load_gltf(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& base_dir,
                                                const GltfTargets& targets);

/// The asset server's loader for ".gltf" and ".glb" files.
std::expected<Gltf, std::string> load_gltf_asset(std::vector<std::uint8_t> bytes,
                                                 assets::LoadContext& context);

}  // namespace engine::render
