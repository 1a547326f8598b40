/*
 * Turns a `Model` into the bytes of a GLB file. `write_glb` appends vertex data, indices and
 * images to one `Buffer` while JSON arrays collect entries that refer to them by index. The
 * document is assembled only after that, because it states the buffer's final length, and is then
 * framed with the binary data as two chunks. `add_box` works earlier, filling the primitives that
 * `write_glb` reads. Floats and indices are copied as they lie in memory, which relies on a
 * little-endian host.
 */
#include "src/models/glb_writer.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

namespace quarvel::models {
namespace {

using nlohmann::json;

// The numeric codes glTF takes over from OpenGL for buffer view targets, component types and
// texture filters.
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kNearest = 9728;

// Collects the binary chunk. Data is only ever appended, so offsets and view indices already
// handed out stay valid.
class Buffer {
 public:
  // Appends `bytes` 4-byte aligned and returns its buffer view's index.
  std::size_t add_view(const void* bytes, std::size_t size, std::optional<int> target) {
    while (data_.size() % 4 != 0) data_.push_back(0);
    // The offset has to be read after the padding and before the insert. With 10 bytes stored, two
    // zeros are added and the view starts at 12; its length leaves the padding out.
    json view = {{"buffer", 0}, {"byteOffset", data_.size()}, {"byteLength", size}};
    // Vertex and index data name their target; image views have none.
    if (target) view["target"] = *target;
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    data_.insert(data_.end(), begin, begin + size);
    views_.push_back(std::move(view));
    return views_.size() - 1;
  }
  const std::vector<std::uint8_t>& data() const { return data_; }
  const json& views() const { return views_; }

 private:
  std::vector<std::uint8_t> data_;
  json views_ = json::array();
};

// Appends the lowest byte first, as GLB requires, whatever the host's byte order: 0x4E4F534A comes
// out as 4A 53 4F 4E, the letters JSON.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// Every primitive needs at least one position, and as many normals and texture coordinates as
// positions. Material and texture indices are written out unchecked.
std::vector<std::uint8_t> write_glb(const Model& model) {
  Buffer buffer;
  json accessors = json::array();
  auto add_accessor = [&](std::size_t view, int component, std::size_t count, const char* type) {
    accessors.push_back(
        {{"bufferView", view}, {"componentType", component}, {"count", count}, {"type", type}});
    return accessors.size() - 1;
  };

  json primitives = json::array();
  for (const Primitive& p : model.primitives) {
    // `Vec3f` is three floats without gaps, 12 bytes, so the view needs no stride.
    std::size_t position = add_accessor(
        buffer.add_view(p.positions.data(), p.positions.size() * sizeof(Vec3f), kArrayBuffer),
        kFloat, p.positions.size(), "VEC3");
    // glTF demands the bounds of a position accessor. They start from the first vertex, which is
    // why an empty primitive is not allowed.
    Vec3f low = p.positions.front(), high = p.positions.front();
    for (const Vec3f& v : p.positions) {
      low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
      high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    accessors[position]["min"] = {low.x, low.y, low.z};
    accessors[position]["max"] = {high.x, high.y, high.z};
    std::size_t normal = add_accessor(
        buffer.add_view(p.normals.data(), p.normals.size() * sizeof(Vec3f), kArrayBuffer), kFloat,
        p.normals.size(), "VEC3");
    std::size_t uv =
        add_accessor(buffer.add_view(p.uvs.data(), p.uvs.size() * sizeof(p.uvs[0]), kArrayBuffer),
                     kFloat, p.uvs.size(), "VEC2");
    std::size_t indices =
        add_accessor(buffer.add_view(p.indices.data(), p.indices.size() * 4, kElementArrayBuffer),
                     kUnsignedInt, p.indices.size(), "SCALAR");
    // Mode 4 is a plain triangle list: three indices per triangle.
    primitives.push_back(
        {{"attributes", {{"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}}},
         {"indices", indices},
         {"material", p.material},
         {"mode", 4}});
  }

  // One image and one texture are added per PNG, in order, so an index into `textures_png` is also
  // the glTF texture index used by the materials.
  json images = json::array(), textures = json::array();
  for (const auto& png : model.textures_png) {
    images.push_back({{"bufferView", buffer.add_view(png.data(), png.size(), std::nullopt)},
                      {"mimeType", "image/png"}});
    textures.push_back({{"source", images.size() - 1}, {"sampler", 0}});
  }
  json materials = json::array();
  for (const Material& m : model.materials) {
    json pbr = {{"baseColorFactor", m.base_color},
                {"metallicFactor", m.metallic},
                {"roughnessFactor", m.roughness}};
    // This tests whether the slot is set, not its value, so texture 0 counts. Unset slots are left
    // out of the JSON.
    if (m.texture) pbr["baseColorTexture"] = {{"index", *m.texture}};
    if (m.metallic_roughness_texture)
      pbr["metallicRoughnessTexture"] = {{"index", *m.metallic_roughness_texture}};
    json material = {
        {"name", m.name}, {"pbrMetallicRoughness", pbr}, {"emissiveFactor", m.emissive}};
    if (m.normal_texture) material["normalTexture"] = {{"index", *m.normal_texture}};
    if (m.emissive_texture) material["emissiveTexture"] = {{"index", *m.emissive_texture}};
    if (m.occlusion_texture) material["occlusionTexture"] = {{"index", *m.occlusion_texture}};
    materials.push_back(std::move(material));
  }

  // The extra pair of braces around the scene, node, mesh and buffer makes each a one-element
  // array. The buffer has no URI, which in a GLB means the binary chunk.
  json document = {
      {"asset", {{"version", "2.0"}, {"generator", "quarvel model generator"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"name", model.node_name}, {"mesh", 0}}}},
      {"meshes", {{{"name", model.node_name}, {"primitives", primitives}}}},
      {"materials", materials},
      {"accessors", accessors},
      {"bufferViews", buffer.views()},
      {"buffers", {{{"byteLength", buffer.data().size()}}}},
  };
  // glTF does not allow empty arrays, so an untextured model leaves these keys out. Sampler 0,
  // used by every texture, is defined here.
  if (!images.empty()) {
    document["images"] = images;
    document["textures"] = textures;
    document["samplers"] = {{{"magFilter", kNearest}, {"minFilter", kNearest}}};
  }

  std::string text = document.dump();
  while (text.size() % 4 != 0) text.push_back(' ');
  // Chunks must end on a 4-byte boundary. JSON is padded with spaces, which keep it valid, and
  // binary data with zeros.
  std::vector<std::uint8_t> bin = buffer.data();
  while (bin.size() % 4 != 0) bin.push_back(0);
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(out, 2);
  // The total counts the 12-byte file header and 8 bytes of header per chunk: 1000 bytes of JSON
  // and 5000 of data give 6028. Both sizes must be taken after the padding.
  put32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  put32(out, static_cast<std::uint32_t>(text.size()));
  put32(out, 0x4E4F534A);  // "JSON"
  out.insert(out.end(), text.begin(), text.end());
  put32(out, static_cast<std::uint32_t>(bin.size()));
  put32(out, 0x004E4942);  // "BIN"
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

// Adds 24 vertices and 36 indices. Corners are not shared between faces, since each face needs its
// own normal and texture coordinates. `min` must be below `max` on each axis for the faces to
// point outwards.
void add_box(Primitive& p, Vec3f min, Vec3f max, std::array<float, 4> uv,
             std::array<float, 4> front_uv) {
  struct Face {
    Vec3f normal;
    std::array<Vec3f, 4> corners;  // counter-clockwise seen from outside: bl, br, tr, tl
  };
  const float x0 = min.x, y0 = min.y, z0 = min.z, x1 = max.x, y1 = max.y, z1 = max.z;
  // The +Z face must stay first: the loop gives `front_uv` to the first entry, not by looking at
  // the normal.
  const Face faces[] = {
      {{0, 0, 1}, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}},
      {{0, 0, -1}, {{{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}}},
      {{1, 0, 0}, {{{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}}},
      {{-1, 0, 0}, {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}}},
      {{0, 1, 0}, {{{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}}},
      {{0, -1, 0}, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}},
  };
  bool front = true;
  for (const Face& face : faces) {
    const auto& r = front ? front_uv : uv;
    front = false;
    // Indices count from the start of the primitive, so earlier boxes shift them: the second box's
    // first face uses 24, 25, 26 and 24, 26, 27.
    const auto base = static_cast<std::uint32_t>(p.positions.size());
    // Image rows run downwards: the bottom corners take v1.
    const std::array<std::array<float, 2>, 4> corner_uv = {
        {{r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}}};
    for (int i = 0; i < 4; ++i) {
      p.positions.push_back(face.corners[i]);
      p.normals.push_back(face.normal);
      p.uvs.push_back(corner_uv[i]);
    }
    // Two triangles sharing the diagonal from bottom left to top right, both keeping the
    // counter-clockwise order.
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(base + i);
  }
}

bool write_glb_file(const std::filesystem::path& path, const Model& model) {
  const std::vector<std::uint8_t> bytes = write_glb(model);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, in which the write does nothing, so this
  // one test covers both.
  return static_cast<bool>(file);
}

}  // namespace quarvel::models
