/*
 * Checks glTF loading at two levels. The GltfTest cases hand bytes straight to load_gltf, which
 * fills the fixture's mesh, material and image stores, and then inspect the returned nodes or draw
 * them offscreen and read the middle pixel. The GltfScene cases put the bytes into an in-memory
 * source, spawn SceneRoot entities and step the app until their SceneLoadState settles, then count
 * what the asset stores hold. Most models are built in code, so a change to the binary data must
 * be matched in the JSON that describes it.
 */
#include <array>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <stb/stb_image_write.h>

#include "engine/assets/asset_server.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gltf_scene.hpp"
#include "engine/render/render_assets_plugin.hpp"
#include "tests/engine/render/headless_fixture.hpp"
#include "tests/support/fixtures/glb_builder.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using namespace engine::render;

// A 4 m square in the XY plane under a parent node moved 1 m along +X, with an unlit material of
// the given colour.
std::vector<std::uint8_t> square_glb(const char* color) {
  // Four positions of three floats take 48 bytes and six 16-bit indices take 12, 60 in all. The
  // buffer length, view offsets and accessor counts in the JSON below repeat these numbers and
  // must change with them. Positions come first, so the floats start at offset 0 and the indices
  // at 48.
  std::vector<std::uint8_t> bin;
  test::append_bytes(bin, std::vector<float>{-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0});
  // Both triangles run counter-clockwise seen from +Z, so the square's front faces a camera placed
  // on that side.
  test::append_bytes(bin, std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3});
  std::string json = std::string(R"({
    "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"name": "Root", "translation": [1, 0, 0], "children": [1]}, {"name": "Square", "mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
    "materials": [{"pbrMetallicRoughness": {"baseColorFactor": )") +
                     color + R"(},
                   "extensions": {"KHR_materials_unlit": {}}}],
    "extensionsUsed": ["KHR_materials_unlit"],
    "buffers": [{"byteLength": 60}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-2, -2, 0], "max": [2, 2, 0]},
      {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}]
  })";
  return test::make_glb(json, bin);
}

// A 4 m square textured with a 1x1 green PNG embedded in the file, unlit.
std::vector<std::uint8_t> textured_square_glb() {
  std::vector<std::uint8_t> png;
  const std::uint8_t green[4] = {0, 255, 0, 255};
  stbi_write_png_to_func(
      [](void* out, void* data, int size) {
        // The writer takes a plain function pointer, so the lambda captures nothing and gets the
        // vector through the context argument. It appends, so the result is right however many
        // pieces the data arrives in.
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                      static_cast<std::uint8_t*>(data) + size);
      },
      &png, 1, 1, 4, green, 4);
  // The qualified name picks the shared builder that takes PNG bytes; this function takes no
  // arguments and only supplies the picture.
  return test::textured_square_glb(png);
}

class GltfTest : public test::HeadlessRender {};

TEST_F(GltfTest, AFileMadeByTheTestRendersWithItsHierarchy) {
  // The folder is empty because the file carries its whole buffer in its binary chunk.
  auto scene =
      load_gltf(square_glb("[0, 0, 1, 1]"), {}, GltfTargets::into(meshes, materials, images));
  ASSERT_TRUE(scene.has_value()) << scene.error();
  ASSERT_EQ(scene->roots.size(), 1u);
  // Roots and children are indices into the scene's flat node list, not nodes themselves.
  const GltfNode& root = scene->nodes[scene->roots[0]];
  EXPECT_EQ(root.name, "Root");
  ASSERT_EQ(root.children.size(), 1u);
  const GltfNode& square = scene->nodes[root.children[0]];
  ASSERT_EQ(square.primitives.size(), 1u);
  EXPECT_TRUE(materials.get(square.primitives[0].material)->unlit);

  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 2.0f}));
  frame.cameras[0].camera.tonemapping = Tonemapping::None;
  // The Square node has no transform of its own, so the root's matrix is its full placement. Moved
  // by 1 m, the square spans x from -1 to 3 and still covers the view's axis at x = 0.
  frame.meshes.push_back(
      {square.primitives[0].mesh, square.primitives[0].material, root.transform.to_matrix(), {}});
  test::Pixels pixels = render(frame, "gltf_square");
  // Unlit and without tone mapping, the base colour reaches the picture unchanged, which allows an
  // exact comparison.
  EXPECT_EQ(pixels.at(32, 32), glm::ivec4(0, 0, 255, 255));
}

TEST_F(GltfTest, EmbeddedTexturesReachTheMaterial) {
  auto scene = load_gltf(textured_square_glb(), {}, GltfTargets::into(meshes, materials, images));
  ASSERT_TRUE(scene.has_value()) << scene.error();
  const GltfPrimitive& square = scene->nodes[0].primitives.at(0);
  const StandardMaterial* material = materials.get(square.material);
  ASSERT_TRUE(material->base_color_texture.has_value());
  EXPECT_EQ(images.get(*material->base_color_texture)->format, ImageFormat::Rgba8Srgb);
  // Occlusion is data, not colour: the same image read without sRGB decoding.
  ASSERT_TRUE(material->occlusion_texture.has_value());
  EXPECT_EQ(images.get(*material->occlusion_texture)->format, ImageFormat::Rgba8Unorm);
  RenderFrame frame;
  frame.cameras.push_back(camera_at({0.0f, 0.0f, 2.0f}));
  frame.cameras[0].camera.tonemapping = Tonemapping::None;
  frame.meshes.push_back({square.mesh, square.material, glm::mat4(1.0f), {}});
  EXPECT_EQ(render(frame, "gltf_textured").at(32, 32), glm::ivec4(0, 255, 0, 255));
}

TEST_F(GltfTest, BadFilesFailWithAReason) {
  std::vector<std::uint8_t> truncated = square_glb("[1, 0, 0, 1]");
  // The 12-byte file header and the 8-byte chunk header survive with only 20 bytes of JSON, while
  // both headers still announce the full lengths.
  truncated.resize(40);
  // In order: bytes that are no glTF at all, a file cut short, and empty input.
  const std::vector<std::uint8_t> cases[] = {{'n', 'o', 'p', 'e'}, truncated, {}};
  for (const auto& bytes : cases)
    EXPECT_FALSE(load_gltf(bytes, {}, GltfTargets::into(meshes, materials, images)).has_value());
}

TEST_F(GltfTest, ExternalFilesAreReadOnlyFromTheModelsFolder) {
  // A readable 4-byte file next to the model's folder, and one inside it.
  const test::TempDir folder;
  const std::filesystem::path& dir = folder.path();
  std::filesystem::create_directories(dir / "model");
  // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before a model refers to them.
  std::ofstream(dir / "secret.bin", std::ios::binary) << "abcd";
  std::ofstream(dir / "model" / "data.bin", std::ios::binary) << "abcd";
  // Produces plain JSON text rather than a GLB container. Its single buffer declares 4 bytes, the
  // size of both files.
  auto model_using = [](const std::string& uri) {
    std::string json =
        R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 4, "uri": ")" + uri + R"("}]})";
    return std::vector<std::uint8_t>(json.begin(), json.end());
  };
  // This success shows that the JSON and the file size are acceptable, so the refusals below come
  // from where the file lies.
  EXPECT_TRUE(load_gltf(model_using("data.bin"), dir / "model",
                        GltfTargets::into(meshes, materials, images))
                  .has_value());
  EXPECT_FALSE(load_gltf(model_using("../secret.bin"), dir / "model",
                         GltfTargets::into(meshes, materials, images))
                   .has_value());
  // An absolute path to the same outside file must be refused just like the relative one.
  EXPECT_FALSE(load_gltf(model_using((dir / "secret.bin").string()), dir / "model",
                         GltfTargets::into(meshes, materials, images))
                   .has_value());
  // Without a folder (bytes from memory) no file is read at all.
  EXPECT_FALSE(load_gltf(model_using("data.bin"), {}, GltfTargets::into(meshes, materials, images))
                   .has_value());
}

// An embedded image that cannot be decoded fails on its own: the model loads, and its material
// holds a texture whose load failed with the reason, as a texture file that failed would.
TEST(GltfScene, ATextureThatFailsToDecodeFailsAloneWithItsReason) {
  auto app = test::headless_app();
  app.add_plugins(RenderAssetsPlugin{});
  auto& world = app.world();
  const auto& server = world.resource<engine::assets::AssetServer>();
  server.sources().memory("memory")->insert("broken.glb",
                                            test::textured_square_glb(test::broken_png()));
  engine::Entity root = world.spawn(SceneRoot{server.load<GltfScene>("memory://broken.glb#Scene0")},
                                    engine::Transform{});
  ASSERT_TRUE(app.update_until([&] {
    // The state may not exist in the first frames, hence the null check before reading it.
    const SceneLoadState* state = world.get<SceneLoadState>(root);
    return state && *state == SceneLoadState::Loaded;
  }));
  const auto& materials = world.resource<Assets<StandardMaterial>>();
  ASSERT_EQ(materials.size(), 1u);
  materials.for_each([&](auto, const StandardMaterial& material) {
    // Both slots draw on image 0, so each handle must report the same failed image.
    for (const auto& texture : {material.base_color_texture, material.occlusion_texture}) {
      ASSERT_TRUE(texture.has_value());
      EXPECT_EQ(server.load_state(*texture), engine::assets::LoadState::Failed);
      EXPECT_THAT(server.load_error(texture->untyped()).value_or(""),
                  testing::HasSubstr("image 0: "));
    }
  });
  EXPECT_EQ(world.resource<Assets<Image>>().size(), 0u);
}

// Two roots on one file share one load and one set of assets; each spawns its own nodes, and
// the assets go once the last root (with its nodes) is gone.
TEST(GltfScene, SceneRootsShareOneLoadAndFreeTheSceneWithTheLastRoot) {
  auto app = test::headless_app();
  app.add_plugins(RenderAssetsPlugin{});
  auto& world = app.world();
  const auto& server = world.resource<engine::assets::AssetServer>();
  server.sources().memory("memory")->insert("square.glb", textured_square_glb());
  // Capturing starts before the loads are requested, so the missing file's message cannot slip by.
  engine::log::Capture capture;

  engine::Entity first = world.spawn(
      SceneRoot{server.load<GltfScene>("memory://square.glb#Scene0")}, engine::Transform{});
  engine::Entity second = world.spawn(
      SceneRoot{server.load<GltfScene>("memory://square.glb#Scene0")}, engine::Transform{});
  engine::Entity missing = world.spawn(
      SceneRoot{server.load<GltfScene>("memory://missing.glb#Scene0")}, engine::Transform{});
  // The condition below dereferences the states without a null check, so this frame must run first
  // to let them be added.
  app.update_frames(1);
  ASSERT_TRUE(app.update_until([&] {
    return *world.get<SceneLoadState>(second) == SceneLoadState::Loaded &&
           *world.get<SceneLoadState>(missing) == SceneLoadState::Failed;
  }));
  EXPECT_EQ(*world.get<SceneLoadState>(first), SceneLoadState::Loaded);
  EXPECT_TRUE(capture.contains("no file memory://missing.glb in memory"));
  // Equal handles show that the second request reused the first one's asset.
  EXPECT_EQ(world.get<SceneRoot>(first)->scene, world.get<SceneRoot>(second)->scene);
  for (engine::Entity root : {first, second}) {
    const engine::Children* children = world.get<engine::Children>(root);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ(world.get<engine::Name>((*children)[0])->value, "Square");
  }
  // Counts in the order scenes, meshes, materials, images; the expected arrays below rely on it.
  auto live = [&] {
    return std::array{
        world.resource<Assets<GltfScene>>().size(), world.resource<Assets<Mesh>>().size(),
        world.resource<Assets<StandardMaterial>>().size(), world.resource<Assets<Image>>().size()};
  };
  // One scene, its mesh, its material (the unused fallback material is dropped) and its picture,
  // once as colour and once as occlusion data.
  EXPECT_EQ(live(), (std::array<std::size_t, 4>{1, 1, 1, 2}));

  world.despawn_recursive(first);
  // Unchanged counts after these frames show that the second root alone keeps the assets alive.
  app.update_frames(2);
  EXPECT_EQ(live(), (std::array<std::size_t, 4>{1, 1, 1, 2}));
  world.despawn_recursive(second);
  world.despawn(missing);
  app.update_frames(1);
  EXPECT_EQ(live(), (std::array<std::size_t, 4>{0, 0, 0, 0}));
}

}  // namespace
