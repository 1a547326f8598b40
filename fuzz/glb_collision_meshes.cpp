// Model files from the server: GLB containers and glTF documents read for collision meshes and
// bounds (lengths, offsets, strides, indices, node trees).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "fuzz/seed_writer.hpp"
#include "src/assets/glb_collision_meshes.hpp"
#include "tests/support/fixtures/glb_builder.hpp"

namespace {

// Two triangles' worth of positions: packed, then with a 16-byte stride.
std::vector<std::uint8_t> positions() {
  std::vector<std::uint8_t> bin;
  // Nine floats make 36 bytes, which is the byteLength of the first bufferView in kModel.
  test::append_bytes(bin, std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});
  // Twelve floats make 48 bytes, starting at offset 36. Each 9 is padding: a 16-byte stride gives
  // (-2, -2, -2), (2, 2, 2), (0, 3, 0), while a packed read would take the first 9 as the second
  // corner's x.
  test::append_bytes(bin, std::vector<float>{-2, -2, -2, 9, 2, 2, 2, 9, 0, 3, 0, 9});
  return bin;
}

// Covers both transform forms, translation/rotation/scale with a child and a plain matrix, plus a
// primitive without POSITION. Offsets and lengths must add up to the 84 bytes of positions().
const std::string kModel = R"({
  "asset": {"version": "2.0"},
  "scenes": [{"nodes": [0, 2]}],
  "nodes": [
    {"name": "Body", "translation": [0, 1, 0], "rotation": [0, 0, 0, 1], "scale": [2, 2, 2],
     "mesh": 0, "children": [1]},
    {"name": "Hitbox_col", "mesh": 1},
    {"matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1], "mesh": 1}
  ],
  "meshes": [{"name": "Body_mesh", "primitives": [{"attributes": {"POSITION": 0}}]},
             {"primitives": [{"attributes": {"POSITION": 1}}, {"attributes": {}}]}],
  "accessors": [{"bufferView": 0, "count": 3, "componentType": 5126, "type": "VEC3"},
                {"bufferView": 1, "byteOffset": 0, "count": 3, "componentType": 5126, "type": "VEC3"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36, "byteStride": 0},
                  {"buffer": 0, "byteOffset": 36, "byteLength": 48, "byteStride": 16}],
  "buffers": [{"byteLength": 84}]
})";

// Leaves out scenes, componentType, type, buffer and byteLength, so a reader must cope with their
// absence.
const std::string kNoScenes = R"({
  "nodes": [{"children": [1]}, {"name": "rock_col12", "mesh": 0}],
  "meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": 0}}]}],
  "accessors": [{"bufferView": 0, "count": 3}],
  "bufferViews": [{"byteOffset": 0}]
})";

std::vector<std::vector<std::uint8_t>> seeds() {
  // The last seed pairs kModel with an empty binary part, so its views describe 84 bytes that are
  // not there.
  return {test::make_glb(kModel, positions()), test::make_glb(kNoScenes, positions()),
          test::make_glb(kModel, {})};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Exits the process when seeds are requested, so the filter below is set only for other runs.
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, seeds);
  engine::log::set_filter("error");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quarvel::assets::parse_glb_collision_meshes({data, size});
  return 0;
}
