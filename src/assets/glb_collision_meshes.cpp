/*
 * Gathers collision vertices and bounds from a GLB model by walking its node tree. The bytes pass
 * through read_glb_container and read_gltf_document, then collect_gltf_mesh_data carries the
 * accumulated transform down each subtree and sorts what it finds into one shared WalkState.
 * Positions of collision meshes are kept as vertices, while other positions just widen the bounds.
 * The document reader has already checked indices and tree shape, so the walk indexes freely;
 * position offsets are not checked there and are tested against the binary chunk here.
 */
#include "src/assets/glb_collision_meshes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <glm/mat4x4.hpp>

#include "engine/log/log.hpp"
#include "engine/text/utf8.hpp"
#include "src/assets/glb_container.hpp"
#include "src/assets/gltf_document.hpp"

namespace quarvel::assets {

namespace {

constexpr std::string_view kLog = "quarvel::assets";
constexpr size_t kPositionSize = 12;

// What the walk of one file gathers.
struct WalkState {
  // The limits start inverted so that the first position replaces both. They mean nothing until
  // `visible` is set.
  glm::vec3 min{std::numeric_limits<float>::max()};
  glm::vec3 max{-std::numeric_limits<float>::max()};
  bool visible = false;
  std::vector<CollisionMesh> meshes;
};

float read_f32(const std::uint8_t* at) {
  // Assembled byte by byte as little-endian, so neither the alignment of `at` nor the byte order
  // of the machine matters.
  std::uint32_t bits = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                       std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Calls `take` with each position of `data` in model space; reading stops at the first element
// that would end past the chunk. Positions that are not finite are skipped.
template <class F>
void for_each_position(const PositionData& data, std::span<const std::uint8_t> bin,
                       const glm::mat4& model, F&& take) {
  // Without this the subtraction below would wrap to a huge limit for a short chunk.
  if (bin.size() < kPositionSize) return;
  const std::uint64_t last_start = bin.size() - kPositionSize;
  std::uint64_t at = data.offset;
  // With a 40-byte chunk, `last_start` is 28; offset 0 and stride 12 read the elements at 0, 12
  // and 24, and 36 ends the loop whatever `count` says.
  for (std::uint64_t i = 0; i < data.count && at <= last_start; ++i, at += data.stride) {
    const std::uint8_t* element = bin.data() + at;
    glm::vec4 local(read_f32(element), read_f32(element + 4), read_f32(element + 8), 1.0f);
    glm::vec3 position(model * local);
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
      take(position);
    }
    // Leaving here also keeps `at += stride` from wrapping around to a small offset when the file
    // gives an enormous stride.
    if (data.stride > last_start) break;  // the next element cannot fit
  }
}

// Walks `node` and its subtree depth first; the document's tree is checked to be finite.
void collect_gltf_mesh_data(const GltfDocument& document, size_t node, const glm::mat4& parent,
                            std::span<const std::uint8_t> bin, WalkState& state) {
  const GltfNode& current = document.nodes[node];
  // The parent goes on the left: a vertex is first moved by its own node, then by each ancestor up
  // to the root.
  glm::mat4 model = parent * current.local;
  if (current.mesh) {
    const GltfMesh& mesh = document.meshes[*current.mesh];
    bool node_named = is_collision_mesh_name(current.name);
    if (node_named || is_collision_mesh_name(mesh.name)) {
      // When both names mark a collision mesh, the node's name is the one kept. All primitives of
      // the mesh end up in one vertex list.
      CollisionMesh collision{node_named ? current.name : mesh.name, {}};
      for (const auto& data : mesh.positions) {
        for_each_position(data, bin, model, [&](glm::vec3 p) { collision.vertices.push_back(p); });
      }
      // A collision mesh without a single usable position is dropped, so each entry in `meshes`
      // has at least one vertex.
      if (!collision.vertices.empty()) state.meshes.push_back(std::move(collision));
    } else {
      for (const auto& data : mesh.positions) {
        for_each_position(data, bin, model, [&](glm::vec3 p) {
          state.min = glm::min(state.min, p);
          state.max = glm::max(state.max, p);
          state.visible = true;
        });
      }
    }
  }
  // Recursion depth is bounded because read_gltf_document refuses trees deeper than kMaxNodeDepth.
  for (size_t child : current.children) collect_gltf_mesh_data(document, child, model, bin, state);
}

// The names as a list: ["a", "b"], quoted and escaped.
std::string name_list(const std::vector<CollisionMesh>& meshes) {
  std::string out = "[";
  for (size_t i = 0; i < meshes.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : engine::text::sanitize_utf8(meshes[i].name)) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        out += fmt::format("\\u{{{:x}}}", c);
      } else {
        out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

// Only ASCII letters are lowered: no other character lowers to "c", "o", "l" or a digit, so full
// Unicode lowering gives the same answers.
bool is_collision_mesh_name(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  // The ending alone decides, with no separator required, so "protocol" counts too.
  if (lower.ends_with("col")) return true;
  // For "rock_col12" the last "col" is at 5 and the rest is "12", which passes; "col_3" leaves
  // "_3" and fails.
  size_t at = lower.rfind("col");
  if (at == std::string::npos) return false;
  std::string_view rest = std::string_view(lower).substr(at + 3);
  return !rest.empty() &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<GlbCollisionMeshes> parse_glb_collision_meshes(std::span<const std::uint8_t> bytes) {
  auto chunks = read_glb_container(bytes);
  if (!chunks) {
    engine::log::warn(kLog, "Failed to parse GLB file: {}", chunks.error());
    return std::nullopt;
  }
  auto document = read_gltf_document(chunks->json);
  if (!document) {
    engine::log::warn(kLog, "Failed to parse glTF JSON: {}", document.error());
    return std::nullopt;
  }
  if (!chunks->bin) {
    engine::log::warn(kLog, "GLB file has no binary buffer");
    return std::nullopt;
  }
  std::span<const std::uint8_t> bin = *chunks->bin;
  WalkState state;
  for (const auto& scene : document->scenes) {
    for (size_t node : scene) collect_gltf_mesh_data(*document, node, glm::mat4(1.0f), bin, state);
  }
  // Files whose scenes list nothing are walked from their root nodes.
  if (!state.visible && state.meshes.empty()) {
    // The condition looks at what was found, so scenes that list nodes but yield no positions lead
    // here too. Both lists are still empty at this point, so nothing is gathered twice.
    for (size_t node : document->roots) {
      collect_gltf_mesh_data(*document, node, glm::mat4(1.0f), bin, state);
    }
  }
  if (!state.meshes.empty()) {
    engine::log::info(kLog, "Found {} custom collision mesh(es): {}", state.meshes.size(),
                      name_list(state.meshes));
  }
  GlbCollisionMeshes result;
  if (state.visible) {
    // Collision meshes reaching beyond the visible ones do not widen these bounds.
    result.bounds = {state.min, state.max};
  } else if (!state.meshes.empty()) {
    // Inverted limits again; the loops are sure to replace them, as no mesh in the list is empty.
    result.bounds = {glm::vec3(std::numeric_limits<float>::max()),
                     glm::vec3(-std::numeric_limits<float>::max())};
    for (const auto& mesh : state.meshes) {
      for (glm::vec3 p : mesh.vertices) {
        result.bounds.min = glm::min(result.bounds.min, p);
        result.bounds.max = glm::max(result.bounds.max, p);
      }
    }
  } else {
    engine::log::warn(kLog, "No position data found in GLB file");
    return std::nullopt;
  }
  // Moved last, because the log line and the fallback bounds above still read the list.
  result.meshes = std::move(state.meshes);
  return result;
}

std::optional<ModelBounds> glb_model_bounds(std::span<const std::uint8_t> bytes) {
  // This does the full parse, vertex lists and log messages included, so a caller that needs both
  // results should parse once and take `bounds` from there.
  auto parsed = parse_glb_collision_meshes(bytes);
  if (!parsed) return std::nullopt;
  return parsed->bounds;
}

}  // namespace quarvel::assets
