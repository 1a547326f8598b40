/*
 * Renders a cube map behind the scene of a camera and reads pixels back to check its orientation,
 * its brightness and that geometry covers it. The colours take the full loading path: packed as
 * half floats, written to a KTX2 file, decoded to an Image, added to the image assets and named by
 * handle in the camera's Skybox. Tone mapping is off in these views, so linear pixel values
 * compare directly with the face colours. A flat image in the same slot must leave the background
 * black.
 */
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>

#include "engine/render/ktx2.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/headless_fixture.hpp"
#include "tests/support/fixtures/ktx2_builder.hpp"

namespace {

using namespace engine::render;

class SkyRenderTest : public test::HeadlessRender {};

// Face colours in the file's order: +X, -X, +Y, -Y, +Z, -Z.
const glm::vec3 kFaces[6] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.5f},
                             {0.5f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f}};

// A 4x4 cube of half floats, each face one colour, written and read back as a KTX2 file.
Image cube_from_ktx2() {
  std::vector<std::uint8_t> texels;
  for (const glm::vec3& colour : kFaces) {
    for (int i = 0; i < 16; ++i) {
      for (float channel : {colour.r, colour.g, colour.b, 1.0f}) {
        // The low byte goes first because KTX2 data is little-endian: 0.5 packs to 0x3800 and is
        // stored as 00 38. The whole level is 6 faces x 16 texels x 4 channels x 2 bytes = 768
        // bytes.
        std::uint16_t half = glm::packHalf1x16(channel);
        texels.push_back(static_cast<std::uint8_t>(half));
        texels.push_back(static_cast<std::uint8_t>(half >> 8));
      }
    }
  }
  auto image = decode_ktx2(test::build_ktx2({.vk_format = test::kVkRgba16Float,
                                             .type_size = 2,
                                             .width = 4,
                                             .height = 4,
                                             .faces = 6,
                                             .levels = {texels},
                                             .zstd = true}));
  EXPECT_TRUE(image) << image.error();
  // EXPECT_TRUE does not stop the function, so a failed decode must return an empty Image here
  // instead of dereferencing the result.
  return image ? *image : Image{};
}

CameraView looking(glm::vec3 direction) {
  // lookAt needs an up vector that is not parallel to the direction, or its cross product is zero
  // and the matrix fills with NaN. Straight up and down therefore use -Z as up.
  glm::vec3 up = std::abs(direction.y) > 0.5f ? glm::vec3(0.0f, 0.0f, -1.0f) : glm::vec3(0, 1, 0);
  CameraView view;
  // lookAt gives the view-from-world matrix, while the camera stores the opposite one.
  view.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0.0f), direction, up));
  view.camera.tonemapping = Tonemapping::None;
  return view;
}

// Each face shows in its direction at brightness × exposure (1000 cd/m² at EV100 9.7 is a
// factor of 1.0019), and only where no geometry is.
TEST_F(SkyRenderTest, AKtx2CubeShowsEachFaceInItsDirectionBehindTheGeometry) {
  ImageHandle cube = images.add(cube_from_ktx2());
  const glm::vec3 directions[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                   {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  StandardMaterial grey;
  grey.base_color = glm::vec4(0.2f, 0.2f, 0.2f, 1.0f);
  // Unlit, because the frame has no lights and the pixel should show the base colour itself.
  grey.unlit = true;
  MeshHandle square = meshes.add(rectangle({1.0f, 1.0f}));
  StandardMaterialHandle grey_material = materials.add(grey);
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    RenderFrame frame;
    frame.cameras.push_back(looking(directions[face]));
    frame.cameras.back().skybox = Skybox{cube};
    test::Pixels pixels = render(frame, "sky_face_" + std::to_string(face));
    glm::vec3 seen = pixels.linear(32, 32);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], kFaces[face][c] * 1.0019f, 0.01f);
  }
  // A square 2 m ahead along -Z covers the middle; the sky stays around it.
  RenderFrame frame;
  frame.cameras.push_back(looking({0, 0, -1}));
  // Twice the 1000 cd/m² behind the factor 1.0019, so the -Z face's red of 0.5 comes out near 1.0
  // around the square.
  frame.cameras.back().skybox = Skybox{cube, 2000.0f};
  frame.meshes.push_back(
      {square, grey_material, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -2.0f)), {}});
  test::Pixels pixels = render(frame, "sky_behind_square");
  EXPECT_NEAR(pixels.linear(32, 32).r, 0.2f, 0.01f);
  EXPECT_NEAR(pixels.linear(2, 2).r, 1.0f, 0.01f);
  EXPECT_NEAR(pixels.linear(2, 2).g, 0.0f, 0.01f);
}

TEST_F(SkyRenderTest, AFlatImageIsNeverDrawnAsASky) {
  Image flat;
  flat.width = 8;
  flat.height = 4;
  flat.format = ImageFormat::Rgba8Unorm;
  // Opaque white, so the black pixel expected below can't come from the image itself.
  flat.pixels.assign(8 * 4 * 4, 255);
  RenderFrame frame;
  frame.cameras.push_back(looking({0, 0, -1}));
  frame.cameras.back().skybox = Skybox{images.add(flat)};
  test::Pixels pixels = render(frame, "sky_flat_image");
  EXPECT_EQ(pixels.at(32, 32), glm::ivec4(0, 0, 0, 255));
}

}  // namespace
