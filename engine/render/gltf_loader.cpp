/*
 * Turns glTF bytes, text or binary, into a scene of nodes, meshes, materials and images.
 * `load_gltf` has tinygltf parse the bytes, with callbacks that confine file access to one folder
 * and replace its image decoding, and then `Converter` walks the parsed model. Finished parts
 * leave through the functions in `GltfTargets`, which hand back the handles that the scene stores.
 * Damaged images, primitives and references are dropped or replaced one at a time, while a failed
 * parse ends the load with an error. Decode failures travel from the image callback to the
 * converter in a map keyed by image index.
 */
#include "engine/render/gltf_loader.hpp"

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <tiny_gltf.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/assets/read_file.hpp"
#include "engine/log/log.hpp"
#include "engine/render/image_loader.hpp"

namespace engine::render {
namespace {

constexpr const char* kTarget = "engine::render::gltf";

// --- file access confined to the model's folder ---

bool inside(const std::filesystem::path& base, const std::string& path) {
  // Without a base folder no external file can be read. This is also the state `load_gltf` falls
  // back to when the folder cannot be resolved.
  if (base.empty()) return false;
  std::error_code error;
  // Resolves `..` and symbolic links before comparing, and accepts paths whose last parts do not
  // exist. `base` must already have been resolved the same way.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  // Compares whole path components, not characters: with base /a/model, the path /a/model2/x
  // differs at the second component and is refused, although the text begins alike.
  auto [end, unused] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
  return end == base.end();
}

// `base` is the user pointer given to `SetFsCallbacks`: the resolved folder in `load_gltf`, which
// must stay alive during the parse.
bool file_exists(const std::string& path, void* base) {
  return inside(*static_cast<std::filesystem::path*>(base), path) && std::filesystem::exists(path);
}

// Paths are left as they are, with no expansion of home folders or variables.
std::string expand_path(const std::string& path, void*) {
  return path;
}

// Repeats the folder check instead of relying on `file_exists` having been called first. Both
// refusals and read errors are appended to tinygltf's error text.
bool read_file(std::vector<unsigned char>* out, std::string* err, const std::string& path,
               void* base) {
  if (!inside(*static_cast<std::filesystem::path*>(base), path)) {
    if (err) *err += fmt::format("refused to read {} outside the model's folder\n", path);
    return false;
  }
  auto bytes = assets::read_file_bytes(path);
  if (!bytes) {
    if (err) *err += bytes.error() + "\n";
    return false;
  }
  *out = std::move(*bytes);
  return true;
}

bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not allowed\n";
  return false;
}

// Why each image that failed to decode did, by image index.
using DecodeErrors = std::map<int, std::string>;

// Decodes with our size-checked decoder; a bad image leaves the image empty instead of failing
// the whole model.
bool decode_texture(tinygltf::Image* image, const int index, std::string*, std::string* warn, int,
                    int, const unsigned char* bytes, int size, void* errors) {
  // A negative size is raised to 0 first, because the cast would otherwise turn it into an
  // enormous length.
  auto decoded = decode_image(
      std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(std::max(size, 0))), false);
  if (!decoded) {
    // The reason is recorded twice: as a warning for the log, and in the map from which
    // `Converter::texture` builds the message for the failed image.
    if (warn) *warn += fmt::format("image {}: {}\n", index, decoded.error());
    (*static_cast<DecodeErrors*>(errors))[index] = decoded.error();
    return true;
  }
  image->width = static_cast<int>(decoded->width);
  image->height = static_cast<int>(decoded->height);
  // Four channels of 8 bits is the layout that `Converter::texture` checks for before it accepts
  // an image.
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(decoded->pixels);
  return true;
}

// --- accessors ---

/// The bytes of an accessor's elements, bounds-checked against its buffer.
struct AccessorView {
  // Points into the model's buffer without owning it, so a view must not outlive the model.
  const std::uint8_t* data = nullptr;
  std::size_t count = 0;
  // Bytes from the start of one element to the start of the next, at least the size of an element.
  std::size_t stride = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;
};

// Follows accessor, buffer view and buffer by index, checking each index before use, and gives
// nothing if any link is missing or the elements do not fit. Sparse accessors and those without a
// buffer view are refused too, so the readers below handle just one plain strided layout.
std::optional<AccessorView> view_of(const tinygltf::Model& model, int accessor_index) {
  if (accessor_index < 0 || static_cast<std::size_t>(accessor_index) >= model.accessors.size())
    return std::nullopt;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(accessor_index)];
  if (accessor.bufferView < 0 ||
      static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size() ||
      accessor.sparse.isSparse) {
    return std::nullopt;
  }
  const tinygltf::BufferView& view =
      model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size())
    return std::nullopt;
  const tinygltf::Buffer& buffer = model.buffers[static_cast<std::size_t>(view.buffer)];
  int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
  int component_size =
      tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
  // tinygltf answers -1 for type codes it does not know; the test must come before the casts to
  // unsigned.
  if (components <= 0 || component_size <= 0) return std::nullopt;
  std::size_t element =
      static_cast<std::size_t>(components) * static_cast<std::size_t>(component_size);
  // A byte stride of 0 means the elements are packed back to back.
  std::size_t stride = view.byteStride > 0 ? view.byteStride : element;
  std::size_t start = view.byteOffset + accessor.byteOffset;
  std::size_t view_end = view.byteOffset + view.byteLength;
  // `start > view_end` is rejected here so that the unsigned subtraction on the next line cannot
  // wrap round.
  if (stride < element || view_end > buffer.data.size() || start > view_end) return std::nullopt;
  // The last element needs only its own size, not a full stride: three 12-byte positions at stride
  // 16 take 2 × 16 + 12 = 44 bytes, not 48. An accessor with no elements skips the test, as count
  // - 1 would wrap.
  if (accessor.count > 0 && (accessor.count - 1) * stride + element > view_end - start)
    return std::nullopt;
  return AccessorView{buffer.data.data() + start, accessor.count, stride,
                      accessor.componentType,     components,     accessor.normalized};
}

// Reads one number and converts it to float, mapping integers to 0..1 or -1..1 when `normalized`
// is set. The values are copied out with memcpy because file offsets need not be aligned for their
// type.
float read_component(const std::uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? *p / 255.0f : *p;
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      auto v = static_cast<std::int8_t>(*p);
      // Signed types have one more negative value than positive: -128 / 127 is about -1.008, so it
      // is clamped to -1. The 16-bit case does the same.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(v);
    }
    default:
      return 0.0f;
  }
}

// Reads the first N components of each element. Surplus components are ignored and absent ones
// stay 0, so a two-component accessor read as three gives z = 0.
template <int N>
std::vector<glm::vec<N, float>> read_vectors(const AccessorView& view) {
  std::vector<glm::vec<N, float>> out(view.count, glm::vec<N, float>(0.0f));
  int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(view.component_type));
  for (std::size_t i = 0; i < view.count; ++i) {
    for (int c = 0; c < std::min(N, view.components); ++c) {
      out[i][c] = read_component(view.data + i * view.stride + static_cast<std::size_t>(c * size),
                                 view.component_type, view.normalized);
    }
  }
  return out;
}

std::vector<std::uint32_t> read_indices(const AccessorView& view) {
  std::vector<std::uint32_t> out(view.count);
  for (std::size_t i = 0; i < view.count; ++i) {
    // Normalisation is switched off whatever the accessor says, since a stored 7 has to remain
    // index 7.
    out[i] = static_cast<std::uint32_t>(
        read_component(view.data + i * view.stride, view.component_type, false));
  }
  return out;
}

// --- conversion ---

class Converter {
 public:
  // Keeps references to all three arguments, which must outlive the converter; `load_gltf` uses it
  // as a temporary within one expression.
  Converter(const tinygltf::Model& model, const DecodeErrors& errors, const GltfTargets& targets)
      : model_(model), errors_(errors), targets_(targets) {}

  // Materials are converted first, so that position i in `materials` is glTF material i when the
  // primitives look theirs up. Nodes follow in file order, and the roots last, because they are
  // checked against the finished node list.
  GltfScene convert() {
    GltfScene scene;
    std::vector<StandardMaterialHandle> materials;
    for (const tinygltf::Material& material : model_.materials)
      materials.push_back(convert_material(material));
    // Used by primitives with no material or an index out of range. It is added even if nothing
    // needs it, after the file's own materials, so in a labelled load of two materials it becomes
    // Material2.
    StandardMaterialHandle fallback = targets_.add_material(StandardMaterial{});
    for (const tinygltf::Node& node : model_.nodes) {
      GltfNode out;
      out.name = node.name;
      out.transform = node_transform(node);
      for (int child : node.children) {
        // Bad child indices are dropped here, which lets the root search below index `is_child`
        // without checking again.
        if (child >= 0 && static_cast<std::size_t>(child) < model_.nodes.size()) {
          out.children.push_back(static_cast<std::size_t>(child));
        }
      }
      if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < model_.meshes.size()) {
        for (const tinygltf::Primitive& primitive :
             model_.meshes[static_cast<std::size_t>(node.mesh)].primitives) {
          // Conversion happens per node, so a mesh used by two nodes is handed to `add_mesh`
          // twice. Skipped primitives are not added and take no label number.
          std::optional<Mesh> mesh = convert_primitive(primitive);
          if (!mesh) continue;
          bool known = primitive.material >= 0 &&
                       static_cast<std::size_t>(primitive.material) < materials.size();
          out.primitives.push_back(
              {targets_.add_mesh(std::move(*mesh)),
               known ? materials[static_cast<std::size_t>(primitive.material)] : fallback});
        }
      }
      // One output node is pushed for every model node, even an empty one. Child and root indices
      // come straight from the file and rely on this matching order.
      scene.nodes.push_back(std::move(out));
    }
    // tinygltf leaves `defaultScene` at -1 when the file names none; the first scene is used then.
    int scene_index = model_.defaultScene >= 0 ? model_.defaultScene : 0;
    if (static_cast<std::size_t>(scene_index) < model_.scenes.size()) {
      for (int root : model_.scenes[static_cast<std::size_t>(scene_index)].nodes) {
        if (root >= 0 && static_cast<std::size_t>(root) < scene.nodes.size())
          scene.roots.push_back(static_cast<std::size_t>(root));
      }
    } else {
      // No scene: every node that is nobody's child is a root.
      std::vector<bool> is_child(scene.nodes.size(), false);
      for (const GltfNode& node : scene.nodes) {
        for (std::size_t child : node.children) is_child[child] = true;
      }
      for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        if (!is_child[i]) scene.roots.push_back(i);
      }
    }
    return scene;
  }

 private:
  // A full matrix takes precedence over separate translation, rotation and scale; any of those
  // that is absent keeps the default of `Transform`.
  static engine::Transform node_transform(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
      glm::dmat4 m = glm::make_mat4(node.matrix.data());
      return engine::Transform::from_matrix(glm::mat4(m));
    }
    engine::Transform t;
    if (node.translation.size() == 3)
      t.translation = glm::vec3(glm::make_vec3(node.translation.data()));
    if (node.rotation.size() == 4) {
      // glTF stores a quaternion as x, y, z, w while glm's constructor takes w first, hence the
      // order 3, 0, 1, 2.
      t.rotation =
          glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                    static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
    }
    if (node.scale.size() == 3) t.scale = glm::vec3(glm::make_vec3(node.scale.data()));
    return t;
  }

  // Builds one mesh, or gives nothing after logging why. Only positions are required; the other
  // attributes are optional, but indices that are present and unreadable reject the primitive,
  // since drawing it unindexed would give different triangles.
  std::optional<Mesh> convert_primitive(const tinygltf::Primitive& primitive) {
    // -1 is tinygltf's unset mode, taken as triangles, the default in glTF.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) {
      engine::log::warn(kTarget,
                        "Skipping a primitive drawn in mode {} (only triangle lists are drawn)",
                        primitive.mode);
      return std::nullopt;
    }
    auto attribute = [&](const char* name) -> std::optional<AccessorView> {
      auto found = primitive.attributes.find(name);
      return found == primitive.attributes.end() ? std::nullopt : view_of(model_, found->second);
    };
    std::optional<AccessorView> positions = attribute("POSITION");
    if (!positions) {
      engine::log::warn(kTarget, "Skipping a primitive without readable positions");
      return std::nullopt;
    }
    Mesh mesh;
    mesh.positions = read_vectors<3>(*positions);
    // Normals, uvs and tangents are taken only with exactly one value per position. Otherwise they
    // are left empty as if absent, and normals and tangents may be derived below.
    if (auto normals = attribute("NORMAL"); normals && normals->count == positions->count)
      mesh.normals = read_vectors<3>(*normals);
    if (auto uvs = attribute("TEXCOORD_0"); uvs && uvs->count == positions->count)
      mesh.uvs = read_vectors<2>(*uvs);
    if (auto tangents = attribute("TANGENT"); tangents && tangents->count == positions->count) {
      mesh.tangents = read_vectors<4>(*tangents);
    }
    if (primitive.indices >= 0) {
      std::optional<AccessorView> indices = view_of(model_, primitive.indices);
      if (!indices) {
        engine::log::warn(kTarget, "Skipping a primitive with unreadable indices");
        return std::nullopt;
      }
      mesh.indices = read_indices(*indices);
    } else {
      // An unindexed primitive uses its vertices in order, so it gets the indices 0, 1, 2 and so
      // on.
      mesh.indices.resize(mesh.positions.size());
      for (std::size_t i = 0; i < mesh.indices.size(); ++i)
        mesh.indices[i] = static_cast<std::uint32_t>(i);
    }
    // Validation comes before the derivation of normals and tangents, so those steps see only
    // meshes that passed it.
    if (auto problem = mesh.validate()) {
      engine::log::warn(kTarget, "Skipping a malformed primitive: {}", *problem);
      return std::nullopt;
    }
    if (mesh.normals.empty()) compute_normals(mesh);
    if (mesh.tangents.empty() && !mesh.uvs.empty()) generate_tangents(mesh);
    return mesh;
  }

  // Gives the handle for a texture in one colour interpretation, creating the image on first use.
  // The result is empty for a bad index, or when the target supplies no handle for a failed image.
  std::optional<ImageHandle> texture(int texture_index, bool srgb) {
    if (texture_index < 0 || static_cast<std::size_t>(texture_index) >= model_.textures.size())
      return std::nullopt;
    const tinygltf::Texture& texture = model_.textures[static_cast<std::size_t>(texture_index)];
    if (texture.source < 0 || static_cast<std::size_t>(texture.source) >= model_.images.size())
      return std::nullopt;
    // Format and sampler are stored inside `Image`, so both belong to the key. One picture used as
    // base colour and again as a roughness map becomes two images, one sRGB and one linear.
    auto key = std::make_tuple(texture.source, texture.sampler, srgb);
    // The stored value may itself be empty. That still counts as found, so a broken image is
    // logged and reported once per key.
    if (auto found = images_.find(key); found != images_.end()) return found->second;
    const tinygltf::Image& source = model_.images[static_cast<std::size_t>(texture.source)];
    // Four bytes per pixel: a 2 × 3 image must hold 24. Negative dimensions count as 0.
    std::size_t expected = static_cast<std::size_t>(std::max(source.width, 0)) *
                           static_cast<std::size_t>(std::max(source.height, 0)) * 4;
    if (source.image.empty() || source.image.size() != expected || source.component != 4 ||
        source.bits != 8) {
      engine::log::warn(kTarget, "Texture image {} could not be used", texture.source);
      auto error = errors_.find(texture.source);
      // The reason noted by `decode_texture` is used if there is one; an image can also arrive
      // here without pixels and without an entry.
      std::optional<ImageHandle> failed = targets_.add_failed_image(
          fmt::format("image {}: {}", texture.source,
                      error != errors_.end() ? error->second : std::string("no usable pixels")));
      images_[key] = failed;
      return failed;
    }
    Image image;
    image.width = static_cast<std::uint32_t>(source.width);
    image.height = static_cast<std::uint32_t>(source.height);
    image.format = srgb ? ImageFormat::Rgba8Srgb : ImageFormat::Rgba8Unorm;
    // Copied, not moved: the model is const, and another key may need the same pixels.
    image.pixels = source.image;
    if (texture.sampler >= 0 &&
        static_cast<std::size_t>(texture.sampler) < model_.samplers.size()) {
      const tinygltf::Sampler& sampler = model_.samplers[static_cast<std::size_t>(texture.sampler)];
      // Unrecognised wrap values become Repeat, which is the glTF default.
      auto address = [](int wrap) {
        return wrap == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE     ? AddressMode::ClampToEdge
               : wrap == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT ? AddressMode::MirroredRepeat
                                                               : AddressMode::Repeat;
      };
      image.sampler.address_u = address(sampler.wrapS);
      image.sampler.address_v = address(sampler.wrapT);
      if (sampler.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST)
        image.sampler.mag_filter = FilterMode::Nearest;
      if (sampler.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST)
        image.sampler.min_filter = FilterMode::Nearest;
    }
    ImageHandle handle = targets_.add_image(std::move(image));
    images_[key] = handle;
    return handle;
  }

  // The flag passed to `texture` separates colour from data: base colour and emissive are sRGB
  // encoded, while roughness, normals and occlusion hold plain numbers that must not be decoded.
  // Textures are created in the order of these calls, which fixes their label numbers.
  StandardMaterialHandle convert_material(const tinygltf::Material& source) {
    StandardMaterial material;
    const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4)
      material.base_color = glm::vec4(glm::make_vec4(pbr.baseColorFactor.data()));
    material.base_color_texture = texture(pbr.baseColorTexture.index, true);
    material.metallic = static_cast<float>(pbr.metallicFactor);
    material.perceptual_roughness = static_cast<float>(pbr.roughnessFactor);
    material.metallic_roughness_texture = texture(pbr.metallicRoughnessTexture.index, false);
    material.normal_map_texture = texture(source.normalTexture.index, false);
    if (source.emissiveFactor.size() == 3) {
      material.emissive = glm::vec4(glm::vec3(glm::make_vec3(source.emissiveFactor.data())), 1.0f);
    }
    material.emissive_texture = texture(source.emissiveTexture.index, true);
    material.occlusion_texture = texture(source.occlusionTexture.index, false);
    // Any other mode, including OPAQUE, keeps the material's default.
    if (source.alphaMode == "MASK") {
      material.alpha_mode = AlphaMode::mask(static_cast<float>(source.alphaCutoff));
    } else if (source.alphaMode == "BLEND") {
      material.alpha_mode = AlphaMode::blend();
    }
    material.double_sided = source.doubleSided;
    // An empty cull mode lets both sides be drawn.
    if (source.doubleSided) material.cull_mode.reset();
    material.unlit = source.extensions.contains("KHR_materials_unlit");
    return targets_.add_material(std::move(material));
  }

  const tinygltf::Model& model_;
  const DecodeErrors& errors_;
  const GltfTargets& targets_;
  // Results by image index, sampler index and sRGB flag, including failures.
  std::map<std::tuple<int, int, bool>, std::optional<ImageHandle>> images_;
};

}  // namespace

// Parses and converts one model. `base_dir` is the only folder from which buffers and images may
// be read; an empty one limits the model to embedded data. An error is returned only for an
// oversized file or a failed parse.
std::expected<GltfScene, std::string> load_gltf(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& base_dir,
                                                const GltfTargets& targets) {
  // tinygltf takes the length as an unsigned int, so a larger size would be cut off by the cast
  // below.
  if (bytes.size() > UINT32_MAX) return std::unexpected(std::string("file too large"));
  std::filesystem::path base;
  if (!base_dir.empty()) {
    std::error_code error;
    base = std::filesystem::weakly_canonical(base_dir, error);
    if (error) base.clear();
  }
  tinygltf::TinyGLTF loader;
  DecodeErrors errors;
  // Both callbacks get pointers to locals of this function, `errors` and `base`, and have to be
  // installed before the load call that uses them.
  loader.SetImageLoader(decode_texture, &errors);
  loader.SetFsCallbacks({file_exists, expand_path, read_file, refuse_write, &base});
  tinygltf::Model model;
  std::string err, warn;
  // Binary files begin with these four bytes; anything else is parsed as JSON text.
  bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  auto length = static_cast<unsigned int>(bytes.size());
  bool ok =
      binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), length, base.string())
             : loader.LoadASCIIFromString(&model, &err, &warn,
                                          reinterpret_cast<const char*>(bytes.data()), length,
                                          base.string());
  // Logged before the result is checked, so the warnings of a failed load are not lost.
  if (!warn.empty()) engine::log::warn(kTarget, "{}", warn);
  if (!ok) return std::unexpected(err.empty() ? std::string("not a glTF file") : err);
  return Converter(model, errors, targets).convert();
}

// The callbacks hold references to the three collections, which must outlive them. A failed image
// gives no handle, so the material simply goes without that texture.
GltfTargets GltfTargets::into(Assets<Mesh>& meshes, Assets<StandardMaterial>& materials,
                              Assets<Image>& images) {
  return {[&meshes](Mesh mesh) { return meshes.add(std::move(mesh)); },
          [&materials](StandardMaterial material) { return materials.add(std::move(material)); },
          [&images](Image image) { return images.add(std::move(image)); },
          [](const std::string&) { return std::optional<ImageHandle>(); }};
}

// Adds each part to the load context under a numbered label. The callbacks refer to `context`,
// which must outlive them, and share one set of counters that starts at zero and lives as long as
// any of them.
GltfTargets GltfTargets::labelled(assets::LoadContext& context) {
  auto counts = std::make_shared<std::array<int, 3>>();
  return {[&context, counts](Mesh mesh) {
            return context.add_labeled(fmt::format("Mesh{}", (*counts)[0]++), std::move(mesh));
          },
          [&context, counts](StandardMaterial material) {
            return context.add_labeled(fmt::format("Material{}", (*counts)[1]++),
                                       std::move(material));
          },
          [&context, counts](Image image) {
            return context.add_labeled(fmt::format("Texture{}", (*counts)[2]++), std::move(image));
          },
          [&context, counts](const std::string& error) {
            // Failed images draw from the same counter as good ones: if the second texture fails
            // it is still Texture1, and the next stays Texture2.
            return std::optional<ImageHandle>(
                context.fail_labeled<Image>(fmt::format("Texture{}", (*counts)[2]++), error));
          }};
}

std::expected<Gltf, std::string> load_gltf_asset(std::vector<std::uint8_t> bytes,
                                                 assets::LoadContext& context) {
  // A context without a folder passes an empty path, with which external files are refused.
  auto scene = load_gltf(bytes, context.folder().value_or(std::filesystem::path()),
                         GltfTargets::labelled(context));
  if (!scene) return std::unexpected(std::move(scene.error()));
  // The scene is added after its parts, whose handles it already contains.
  return Gltf{{context.add_labeled("Scene0", std::move(*scene))}};
}

}  // namespace engine::render
