/*
 * Builds small GLB files in memory and checks what the parser makes of them: the collision meshes
 * by name and the bounds of the model. Model collects glTF JSON and binary data, its methods
 * return indices for the next call to use, and glb() packs both into bytes. Tests either describe
 * a valid model or edit the JSON of one before packing it. Log output is captured where a message
 * is part of the result, as with the refusals, which must give nothing and a single warning.
 */
#include <gtest/gtest.h>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "engine/log/log.hpp"
#include "src/assets/glb_collision_meshes.hpp"
#include "tests/support/fixtures/glb_builder.hpp"

namespace {

using nlohmann::json;
using quarvel::assets::glb_model_bounds;
using quarvel::assets::is_collision_mesh_name;
using quarvel::assets::parse_glb_collision_meshes;

// A glTF document under construction, with its binary chunk.
struct Model {
  json doc = {{"asset", {{"version", "2.0"}}}};
  std::vector<std::uint8_t> bin;

  // Appends the points as one buffer view (with `stride`, padding the gap) and an accessor.
  size_t positions(const std::vector<glm::vec3>& points, std::uint32_t stride = 0) {
    // Remembered before the points are added, so the view starts where its own data does when
    // earlier views already fill part of the chunk.
    size_t offset = bin.size();
    for (glm::vec3 p : points) {
      test::append_bytes(bin, std::vector<float>{p.x, p.y, p.z});
      // A point takes 12 bytes, so a stride of 20 adds 8 bytes of 0xEE after it. Read as floats
      // these are huge negative numbers, which would upset the bounds at once.
      if (stride > 12) bin.resize(bin.size() + stride - 12, 0xEE);
    }
    json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bin.size() - offset}};
    // Stride 0 leaves the key out altogether; a test that needs an explicit zero has to write it
    // into the document.
    if (stride != 0) view["byteStride"] = stride;
    doc["bufferViews"].push_back(view);
    doc["accessors"].push_back({{"bufferView", doc["bufferViews"].size() - 1},
                                {"componentType", 5126},
                                {"count", points.size()},
                                {"type", "VEC3"}});
    return doc["accessors"].size() - 1;
  }
  // Makes one primitive per accessor. An empty name leaves the key out, so the mesh is unnamed
  // rather than named "".
  size_t mesh(const std::string& name, std::vector<size_t> accessors) {
    json primitives = json::array();
    for (size_t a : accessors) primitives.push_back({{"attributes", {{"POSITION", a}}}});
    json mesh = {{"primitives", primitives}};
    if (!name.empty()) mesh["name"] = name;
    doc["meshes"].push_back(mesh);
    return doc["meshes"].size() - 1;
  }
  // Children must be added before their parent, because the parent lists them by the index
  // returned here.
  size_t node(json node) {
    doc["nodes"].push_back(std::move(node));
    return doc["nodes"].size() - 1;
  }
  void scene(std::vector<size_t> roots) { doc["scenes"].push_back({{"nodes", roots}}); }
  // The JSON is written out at this call, so edits to `doc` made before it end up in the file.
  std::vector<std::uint8_t> glb() const { return test::make_glb(doc.dump(), bin); }
};

// Two opposite corners are enough, since bounds need only the extreme points and no triangles are
// built.
const std::vector<glm::vec3> kUnitBox = {{-1, 0, -1}, {1, 2, 1}};

void expect_bounds(const std::optional<quarvel::assets::ModelBounds>& bounds, glm::vec3 min,
                   glm::vec3 max, const std::string& what) {
  // A fatal assertion leaves only this helper, which is enough to keep the loop from reading an
  // empty optional.
  ASSERT_TRUE(bounds) << what;
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(bounds->min[axis], min[axis], 1e-5f) << what << " axis " << axis;
    EXPECT_NEAR(bounds->max[axis], max[axis], 1e-5f) << what << " axis " << axis;
  }
}

TEST(CollisionMeshName, EndsInColOrColAndDigits) {
  // Trailing digits are ignored, then the rest must end in "col" in any case: "rock_col12" becomes
  // "rock_col" and matches.
  for (const char* name :
       {"Wall_COL", "col", "cube.col", "rock_col12", "COL99", "Ähre_Col", "colcol"}) {
    EXPECT_TRUE(is_collision_mesh_name(name)) << name;
  }
  // "cube_col.001" without its digits ends in a dot, and "col_1" in an underscore, so neither
  // matches. In "col12a" the digits are not at the end.
  for (const char* name : {"collider", "col_1", "cube_col.001", "cola", "", "co", "col12a"}) {
    EXPECT_FALSE(is_collision_mesh_name(name)) << name;
  }
}

TEST(GlbCollisionMeshes, VisibleMeshesMakeTheBoundsAndCollisionMeshesAreKeptApart) {
  Model model;
  size_t body =
      model.node({{"name", "Body"}, {"mesh", model.mesh("Chassis", {model.positions(kUnitBox)})}});
  // The mesh has no name, so the node's name alone marks it as a collision mesh. Its box is larger
  // than the visible one and would widen the bounds to 5 if it were counted.
  size_t hitbox =
      model.node({{"name", "Hitbox_col"},
                  {"mesh", model.mesh("", {model.positions({{-5, -5, -5}, {5, 5, 5}})})}});
  model.scene({body, hitbox});
  engine::log::Capture log;
  auto parsed = parse_glb_collision_meshes(model.glb());
  ASSERT_TRUE(parsed);
  expect_bounds(parsed->bounds, {-1, 0, -1}, {1, 2, 1}, "visible only");
  ASSERT_EQ(parsed->meshes.size(), 1u);
  EXPECT_EQ(parsed->meshes[0].name, "Hitbox_col");
  EXPECT_EQ(parsed->meshes[0].vertices, (std::vector<glm::vec3>{{-5, -5, -5}, {5, 5, 5}}));
  EXPECT_TRUE(log.contains("Found 1 custom collision mesh(es): [\"Hitbox_col\"]"));
}

TEST(GlbCollisionMeshes, NamesComeFromTheNodeFirstThenTheMesh) {
  Model model;
  // "Body" does not mark a collision mesh, so the mesh's name "Body_col" decides and is the one
  // reported. In the next node it is the other way round.
  size_t a =
      model.node({{"name", "Body"}, {"mesh", model.mesh("Body_col", {model.positions(kUnitBox)})}});
  size_t b =
      model.node({{"name", "Body_col"}, {"mesh", model.mesh("Mesh", {model.positions(kUnitBox)})}});
  size_t c = model.node({{"mesh", model.mesh("col2", {model.positions({{3, 3, 3}, {4, 5, 6}})})}});
  model.scene({a, b, c});
  engine::log::Capture log;
  auto parsed = parse_glb_collision_meshes(model.glb());
  ASSERT_TRUE(parsed);
  // Two meshes share the name "Body_col" and both are kept: names are not unique, and the order is
  // that of the scene's roots.
  ASSERT_EQ(parsed->meshes.size(), 3u);
  EXPECT_EQ(parsed->meshes[0].name, "Body_col");
  EXPECT_EQ(parsed->meshes[1].name, "Body_col");
  EXPECT_EQ(parsed->meshes[2].name, "col2");
  // Nothing visible: the bounds of all collision vertices.
  expect_bounds(parsed->bounds, {-1, 0, -1}, {4, 5, 6}, "collision only");
  EXPECT_TRUE(
      log.contains("Found 3 custom collision mesh(es): [\"Body_col\", \"Body_col\", \"col2\"]"));
}

TEST(GlbCollisionMeshes, NodeTransformsApplyDownTheTree) {
  Model model;
  size_t leaf = model.node({{"mesh", model.mesh("", {model.positions({{0, 1, 0}})})}});
  size_t turned =
      model.node({{"rotation", {0, 0, 0.70710678, 0.70710678}},  // a quarter turn about Z
                  {"scale", {2, 2, 2}},
                  {"mesh", model.mesh("", {model.positions({{1, 0, 0}})})}});
  // glTF lists a matrix column by column, so the 10 in thirteenth place is the shift along x.
  size_t moved = model.node({{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}},
                             {"mesh", model.mesh("", {model.positions({{0, 0, 1}})})}});
  size_t parent = model.node({{"translation", {0, 1, 0}}, {"children", {leaf, turned}}});
  model.scene({parent, moved});
  auto bounds = glb_model_bounds(model.glb());
  // (0, 1, 0) under (0, 1, 0) is (0, 2, 0); (1, 0, 0) turned and doubled is (0, 2, 0), then
  // raised to (0, 3, 0); (0, 0, 1) moved by the matrix is (10, 0, 1).
  expect_bounds(bounds, {0, 0, 0}, {10, 3, 1}, "transforms");
}

TEST(GlbCollisionMeshes, StrideZeroIsPackedAndAWideStrideSkipsItsGap) {
  for (std::uint32_t stride : {0u, 12u, 20u}) {
    Model model;
    model.scene({model.node(
        {{"mesh",
          model.mesh("", {model.positions({{1, 2, 3}, {-1, -2, -3}, {4, 0, 0}}, stride)})}})});
    // Stride 12 lays the points out just as stride 0 does, so the same data can be used to test a
    // byteStride that is present but zero.
    if (stride == 12) model.doc["bufferViews"][0]["byteStride"] = 0;
    expect_bounds(glb_model_bounds(model.glb()), {-1, -2, -3}, {4, 2, 3},
                  fmt::format("stride {}", stride));
  }
}

TEST(GlbCollisionMeshes, FilesWithoutScenesAreWalkedFromTheirRootNodes) {
  Model model;
  size_t child = model.node({{"mesh", model.mesh("", {model.positions({{0, 1, 0}})})}});
  // The parent has index 1 and its child index 0, so the root must be found by looking for the
  // node that nobody lists as a child. Walking the child as a root as well would add the point (0,
  // 1, 0) and pull the minimum x down to 0.
  model.node({{"translation", {5, 0, 0}}, {"children", {child}}});
  expect_bounds(glb_model_bounds(model.glb()), {5, 1, 0}, {5, 1, 0}, "no scenes");
  model.doc["scenes"] = json::array({json::object()});  // a scene that lists nothing
  expect_bounds(glb_model_bounds(model.glb()), {5, 1, 0}, {5, 1, 0}, "empty scene");
}

struct Refusal {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Only a part of the expected message, since it is looked up with contains().
  const char* warning;
};

// Overwrites four bytes in little-endian order, as GLB stores its numbers. Offsets 0, 4 and 8 are
// the magic, version and total length of the header; 12 and 16 are the length and type of the
// first chunk. The caller must keep at + 4 within the bytes.
std::vector<std::uint8_t> with_u32(std::vector<std::uint8_t> bytes, size_t at,
                                   std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

TEST(GlbCollisionMeshes, UnusableFilesGiveNothingAndOneWarning) {
  Model good;
  good.scene({good.node({{"mesh", good.mesh("", {good.positions(kUnitBox)})}})});
  const auto bytes = good.glb();
  auto edited = [&](auto edit) {
    // Each edit works on a copy, so one case cannot spoil the next.
    Model model = good;
    edit(model);
    return model.glb();
  };
  // The good file holds one node, one mesh and two points of 12 bytes each. A byteOffset of 24
  // therefore starts exactly at the end of the data, and a mesh index of 7 is outside the single
  // entry.
  const std::vector<Refusal> cases = {
      {"empty", {}, "Failed to parse GLB file: 0 bytes are too few for a GLB header"},
      {"bad magic", with_u32(bytes, 0, 0x12345678), "Failed to parse GLB file: not a GLB file"},
      {"version 1", with_u32(bytes, 4, 1), "Failed to parse GLB file: GLB version 1"},
      {"declared too long", with_u32(bytes, 8, static_cast<std::uint32_t>(bytes.size() + 4)),
       "Failed to parse GLB file: declared length"},
      {"json chunk too long", with_u32(bytes, 12, 0xFFFFFFF0u),
       "Failed to parse GLB file: chunk 0 of 4294967280 bytes runs past"},
      {"bin chunk cut", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 4),
       "Failed to parse GLB file: declared length"},
      {"first chunk not JSON", with_u32(bytes, 16, 0x004E4942),
       "Failed to parse GLB file: the first chunk is not JSON"},
      {"no binary chunk", test::make_glb(good.doc.dump(), {}), "GLB file has no binary buffer"},
      {"JSON syntax", test::make_glb("{\"nodes\": [", good.bin),
       "Failed to parse glTF JSON: [json.exception.parse_error"},
      {"mesh index outside", edited([](Model& m) { m.doc["nodes"][0]["mesh"] = 7; }),
       "Failed to parse glTF JSON: node 0.mesh 7 is outside the 1 entries"},
      {"negative view", edited([](Model& m) { m.doc["accessors"][0]["bufferView"] = -1; }),
       "Failed to parse glTF JSON: accessor 0.bufferView is not a count"},
      {"scene node outside", edited([](Model& m) { m.doc["scenes"][0]["nodes"] = {9}; }),
       "Failed to parse glTF JSON: scene 0.nodes names an index outside"},
      {"child of itself", edited([](Model& m) { m.doc["nodes"][0]["children"] = {0}; }),
       "Failed to parse glTF JSON: the node tree has a cycle"},
      {"two parents", edited([](Model& m) {
         // Nodes 1 and 2 both list node 0 as a child. The scene names only node 0, so the refusal
         // cannot depend on walking down from the scene.
         m.doc["nodes"].push_back({{"children", {0}}});
         m.doc["nodes"].push_back({{"children", {0}}});
       }),
       "Failed to parse glTF JSON: node 0 has more than one parent"},
      {"too deep", edited([](Model& m) {
         // Each new node takes the one before it as its child, which gives a chain of 301 nodes,
         // above the limit of 256.
         for (int i = 0; i < 300; ++i)
           m.doc["nodes"].push_back({{"children", {m.doc["nodes"].size() - 1}}});
       }),
       "Failed to parse glTF JSON: the node tree is deeper than 256 levels"},
      {"short matrix", edited([](Model& m) {
         m.doc["nodes"][0]["matrix"] = {1, 0, 0};
       }),
       "Failed to parse glTF JSON: node 0.matrix is not 16 numbers"},
      {"only empty meshes", edited([](Model& m) { m.doc["accessors"][0]["count"] = 0; }),
       "No position data found in GLB file"},
      {"positions past the chunk",
       edited([](Model& m) { m.doc["accessors"][0]["byteOffset"] = 24; }),
       "No position data found in GLB file"},
      {"offsets that overflow", edited([](Model& m) {
         // Added in 64 bits, UINT64_MAX and 16 wrap round to 15, which looks like an offset inside
         // the 24-byte chunk. The sum has to be checked for overflow before it is compared.
         m.doc["accessors"][0]["byteOffset"] = UINT64_MAX;
         m.doc["bufferViews"][0]["byteOffset"] = 16;
       }),
       "No position data found in GLB file"},
      {"no position attribute",
       edited([](Model& m) { m.doc["meshes"][0]["primitives"][0]["attributes"] = json::object(); }),
       "No position data found in GLB file"},
      {"accessor without view", edited([](Model& m) { m.doc["accessors"][0].erase("bufferView"); }),
       "No position data found in GLB file"},
  };
  for (const auto& c : cases) {
    engine::log::Capture log;
    EXPECT_FALSE(parse_glb_collision_meshes(c.bytes)) << c.name;
    // Exactly one line: a refusal must not be reported again by an outer step.
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_EQ(log.lines()[0].level, engine::log::Level::Warn) << c.name;
    EXPECT_TRUE(log.contains(c.warning)) << c.name << ": " << log.lines()[0].message;
  }
}

TEST(GlbCollisionMeshes, ReadingStopsAtTheEndOfTheChunk) {
  struct Case {
    const char* name;
    std::function<void(Model&)> edit;
    // Largest corner of the points that can still be read. With the accessor moved by 4 bytes they
    // are (1, 1, 2) and (2, 2, 3), and the third would end at byte 40 of 36, so the maximum is (2,
    // 2, 3). With the enormous stride only the first point is within reach.
    glm::vec3 max;
  };
  // Three points (1,1,1), (2,2,2), (3,3,3) in 36 bytes.
  const std::vector<Case> cases = {
      {"count past the end", [](Model& m) { m.doc["accessors"][0]["count"] = 1000000; }, {3, 3, 3}},
      {"count beyond any size",
       [](Model& m) { m.doc["accessors"][0]["count"] = UINT64_MAX; },
       {3, 3, 3}},
      {"last element cut", [](Model& m) { m.doc["accessors"][0]["byteOffset"] = 4; }, {2, 2, 3}},
      {"enormous stride",
       [](Model& m) { m.doc["bufferViews"][0]["byteStride"] = UINT64_MAX; },
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    Model model;
    model.scene({model.node(
        {{"mesh", model.mesh("", {model.positions({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}})})}})});
    c.edit(model);
    auto bounds = glb_model_bounds(model.glb());
    ASSERT_TRUE(bounds) << c.name;
    // Exact comparison is fine here, as small whole numbers have exact float values and no
    // transform is applied.
    EXPECT_EQ(bounds->max, c.max) << c.name;
  }
}

}  // namespace
