/*
 * Turns glTF JSON into plain lists of meshes, nodes, roots and scenes for code that walks the
 * model. Helpers check each field as they fetch it and throw Invalid on a malformed one, which
 * read_gltf_document turns into the error result. Meshes and nodes are read first, then link_nodes
 * connects the nodes and proves the tree finite, and scenes come last. Mesh, child and scene
 * indices in the result are within range, so users can index without checks; position offsets,
 * counts and strides are passed on unchecked against the data.
 */
#include "src/assets/gltf_document.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

namespace quarvel::assets {

namespace {

using Json = nlohmann::json;

// Errors leave the reader as this exception and become the result's error text.
struct Invalid {
  std::string reason;
};

// Being noreturn, it lets the helpers use a value straight after the check that guards it.
[[noreturn]] void invalid(std::string reason) {
  throw Invalid{std::move(reason)};
}

// The array at `key`, or an empty one when absent.
const Json& array_field(const Json& object, const char* key, std::string_view where) {
  // Static because the function returns a reference, which has to stay valid after the call.
  static const Json empty = Json::array();
  auto it = object.find(key);
  if (it == object.end()) return empty;
  if (!it->is_array()) invalid(fmt::format("{}.{} is not an array", where, key));
  return *it;
}

const Json& object_at(const Json& array, size_t i, std::string_view where) {
  if (!array[i].is_object()) invalid(fmt::format("{} {} is not an object", where, i));
  return array[i];
}

std::optional<std::uint64_t> unsigned_field(const Json& object, const char* key,
                                            std::string_view where) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // The parser marks non-negative integers as unsigned, so -1 and 2.0 are both refused here.
  if (!it->is_number_unsigned()) invalid(fmt::format("{}.{} is not a count", where, key));
  return it->get<std::uint64_t>();
}

// An index into a list of `size` entries.
std::optional<size_t> index_field(const Json& object, const char* key, size_t size,
                                  std::string_view where) {
  auto value = unsigned_field(object, key, where);
  // An empty list refuses any index, as even 0 is not below a size of 0.
  if (value && *value >= size) {
    invalid(fmt::format("{}.{} {} is outside the {} entries", where, key, *value, size));
  }
  return value ? std::optional<size_t>(*value) : std::nullopt;
}

size_t index_value(const Json& value, size_t size, std::string_view where) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() >= size) {
    invalid(fmt::format("{} names an index outside the {} entries", where, size));
  }
  return value.get<size_t>();
}

std::string name_field(const Json& object) {
  auto it = object.find("name");
  // A name that is missing or not a string becomes empty instead of failing the document.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Doubles beyond the float range become infinities instead of undefined conversions.
float to_float(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // A double such as 1e300 ends up as infinity; positions computed from it that are not finite are
  // skipped later by for_each_position.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

template <size_t N>
std::optional<std::array<float, N>> numbers_field(const Json& object, const char* key,
                                                  std::string_view where) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (!it->is_array() || it->size() != N) {
    invalid(fmt::format("{}.{} is not {} numbers", where, key, N));
  }
  std::array<float, N> values;
  for (size_t i = 0; i < N; ++i) {
    if (!(*it)[i].is_number()) invalid(fmt::format("{}.{} is not {} numbers", where, key, N));
    values[i] = to_float((*it)[i].get<double>());
  }
  return values;
}

glm::mat4 local_transform(const Json& node, std::string_view where) {
  // A matrix takes precedence, and translation, rotation and scale are then not even checked. Its
  // 16 numbers are in column order, which is also how make_mat4 reads them.
  if (auto matrix = numbers_field<16>(node, "matrix", where)) return glm::make_mat4(matrix->data());
  auto t = numbers_field<3>(node, "translation", where).value_or(std::array<float, 3>{0, 0, 0});
  // The defaults form the identity, so a node without any transform field leaves its children
  // where they are.
  auto r = numbers_field<4>(node, "rotation", where).value_or(std::array<float, 4>{0, 0, 0, 1});
  auto s = numbers_field<3>(node, "scale", where).value_or(std::array<float, 3>{1, 1, 1});
  glm::mat4 translation = glm::translate(glm::mat4(1.0f), glm::vec3(t[0], t[1], t[2]));
  // The file stores a quaternion as x, y, z, w, while this constructor takes w first, hence r[3]
  // in front.
  glm::mat4 rotation = glm::mat4_cast(glm::quat(r[3], r[0], r[1], r[2]));
  // Read from the right: a vertex is scaled, then rotated, then translated. Another order would
  // let the scale or rotation act on the translation.
  return translation * rotation * glm::scale(glm::mat4(1.0f), glm::vec3(s[0], s[1], s[2]));
}

// Finds where a primitive's positions lie by following its POSITION attribute to an accessor and
// from there to a buffer view. A missing link in that chain gives nothing and the primitive is
// skipped; a link that is present but malformed fails the whole document.
std::optional<PositionData> positions_of(const Json& primitive, const Json& accessors,
                                         const Json& views, std::string_view where) {
  auto attributes = primitive.find("attributes");
  if (attributes == primitive.end()) return std::nullopt;
  if (!attributes->is_object()) invalid(fmt::format("{}.attributes is not an object", where));
  auto position = index_field(*attributes, "POSITION", accessors.size(), where);
  if (!position) return std::nullopt;
  std::string accessor_where = fmt::format("accessor {}", *position);
  const Json& accessor = object_at(accessors, *position, "accessor");
  auto view_index = index_field(accessor, "bufferView", views.size(), accessor_where);
  if (!view_index) return std::nullopt;
  std::string view_where = fmt::format("buffer view {}", *view_index);
  const Json& view = object_at(views, *view_index, "buffer view");
  std::uint64_t view_offset = unsigned_field(view, "byteOffset", view_where).value_or(0);
  std::uint64_t accessor_offset =
      unsigned_field(accessor, "byteOffset", accessor_where).value_or(0);
  PositionData data;
  // The count is taken as the file states it; the reader of the positions stops at the end of the
  // chunk.
  data.count = unsigned_field(accessor, "count", accessor_where).value_or(0);
  // A stride of 0 means tightly packed.
  std::uint64_t stride = unsigned_field(view, "byteStride", view_where).value_or(0);
  // 12 bytes are three 4-byte floats, one position.
  data.stride = stride == 0 ? 12 : stride;
  // The two offsets add up, so a view at 100 with an accessor at 24 starts at 124. Both come from
  // the file and may be large enough to wrap around to a valid-looking offset.
  if (__builtin_add_overflow(view_offset, accessor_offset, &data.offset)) {
    data.offset = UINT64_MAX;  // beyond any chunk: reads nothing
  }
  return data;
}

// Gives each node its children and finds the roots; refuses shared children, cycles and trees
// deeper than the limit.
void link_nodes(const Json& nodes, GltfDocument& document) {
  std::vector<int> parents(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string where = fmt::format("node {}", i);
    for (const Json& child : array_field(nodes[i], "children", where)) {
      size_t index = index_value(child, nodes.size(), where + ".children");
      // A node listed twice by the same parent is refused too. With one parent at most, the walk
      // below pushes no node twice and therefore ends even if there is a cycle elsewhere.
      if (++parents[index] > 1) invalid(fmt::format("node {} has more than one parent", index));
      document.nodes[i].children.push_back(index);
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (parents[i] == 0) document.roots.push_back(i);
  }
  // Every node must hang below a root within the depth limit; one that does not is in a cycle.
  std::vector<std::pair<size_t, int>> stack;
  // A root counts as level 1. The explicit stack keeps a very deep tree from exhausting the call
  // stack before the limit is noticed.
  for (size_t root : document.roots) stack.emplace_back(root, 1);
  size_t reached = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    ++reached;
    if (depth > kMaxNodeDepth) {
      invalid(fmt::format("the node tree is deeper than {} levels", kMaxNodeDepth));
    }
    for (size_t child : document.nodes[node].children) stack.emplace_back(child, depth + 1);
  }
  // In a cycle each node has its one parent inside the cycle, so no root leads to it. With node 0
  // alone and nodes 1 and 2 as each other's child, the only root is 0 and 1 of 3 nodes is reached.
  if (reached != nodes.size()) invalid(std::string("the node tree has a cycle"));
}

GltfDocument read(std::string_view text) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception& error) {
    // Rethrown as Invalid so that syntax errors leave by the same path as malformed fields.
    invalid(error.what());
  }
  if (!root.is_object()) invalid(std::string("the document is not an object"));
  const Json& nodes = array_field(root, "nodes", "document");
  const Json& meshes = array_field(root, "meshes", "document");
  const Json& accessors = array_field(root, "accessors", "document");
  const Json& views = array_field(root, "bufferViews", "document");

  GltfDocument document;
  for (size_t i = 0; i < meshes.size(); ++i) {
    std::string where = fmt::format("mesh {}", i);
    const Json& mesh = object_at(meshes, i, "mesh");
    GltfMesh& out = document.meshes.emplace_back();
    out.name = name_field(mesh);
    const Json& primitives = array_field(mesh, "primitives", where);
    for (size_t p = 0; p < primitives.size(); ++p) {
      std::string primitive_where = fmt::format("{} primitive {}", where, p);
      const Json& primitive = object_at(primitives, p, primitive_where);
      // A mesh with no usable primitive still keeps its entry, as nodes refer to meshes by
      // position in the list.
      if (auto data = positions_of(primitive, accessors, views, primitive_where)) {
        out.positions.push_back(*data);
      }
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string where = fmt::format("node {}", i);
    const Json& node = object_at(nodes, i, "node");
    GltfNode& out = document.nodes.emplace_back();
    out.name = name_field(node);
    out.local = local_transform(node, where);
    out.mesh = index_field(node, "mesh", meshes.size(), where);
  }
  // Has to follow the loop above, which proves that each node is an object and creates the entries
  // that receive the children.
  link_nodes(nodes, document);
  const Json& scenes = array_field(root, "scenes", "document");
  for (size_t i = 0; i < scenes.size(); ++i) {
    std::string where = fmt::format("scene {}", i);
    auto& out = document.scenes.emplace_back();
    for (const Json& node : array_field(object_at(scenes, i, "scene"), "nodes", where)) {
      // A scene may name any existing node, not just a root; the walk then starts there with no
      // parent transform.
      out.push_back(index_value(node, nodes.size(), where + ".nodes"));
    }
  }
  return document;
}

}  // namespace

std::expected<GltfDocument, std::string> read_gltf_document(std::string_view json) {
  try {
    return read(json);
  } catch (const Invalid& error) {
    return std::unexpected(error.reason);
  }
}

}  // namespace quarvel::assets
