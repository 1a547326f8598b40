// quarvel_model_generator OUT_DIR: writes the game's built-in models as GLB files, run at build
// time: "techniker.glb", the character every player is drawn with (one textured mesh, 1.0
// tall from y -0.5 to 0.5, facing +Z), and "fritzbox.glb", the router world object (filling the
// unit box around its origin, standing on its bottom face).

#include <algorithm>
#include <cstdio>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "src/models/glb_writer.hpp"

namespace {

using quarvel::models::add_box;
using quarvel::models::Material;
using quarvel::models::Model;
using quarvel::models::Primitive;
using quarvel::models::Vec3f;

// The character's texture: a 4 by 4 grid of 16-pixel tiles.
constexpr int kTexture = 64;
// Four tiles of 16 texels span the 64-texel side, so the columns and rows in `kTiles` have to stay
// within 0 to 3; nothing below checks them.
constexpr int kTile = 16;

// Signed ints rather than bytes, so that adding a negative or positive shade cannot wrap before
// `clamp` brings it back to 0 to 255.
struct Rgb {
  int r, g, b;
};

class Atlas {
 public:
  // Every byte starts at 255. `set` writes only red, green and blue, so alpha stays opaque and a
  // tile that is not filled stays white.
  Atlas() : pixels_(kTexture * kTexture * 4, 255) {}

  // Fills tile (column, row) with `color`, varied a little per texel so it does not look flat.
  void fill(int column, int row, Rgb color) {
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < kTile; ++x) {
        // The remainder is 0 to 12, so the shade runs from -6 to 6. The cast comes before the
        // subtraction because an unsigned 0 - 6 would wrap. Hashing atlas-wide coordinates gives
        // each tile its own pattern.
        int shade = static_cast<int>(hash(column * kTile + x, row * kTile + y) % 13) - 6;
        set(column, row, x, y, {color.r + shade, color.g + shade, color.b + shade});
      }
  }
  // x and y count from the tile's top left corner and must be below 16, or the write lands in
  // another tile or outside the buffer.
  void set(int column, int row, int x, int y, Rgb color) {
    // Four bytes per texel, row by row. Texel (3, 6) of tile (1, 0) is at ((0 + 6) * 64 + 16 + 3)
    // * 4 = 1612.
    auto* p = &pixels_[((row * kTile + y) * kTexture + column * kTile + x) * 4];
    p[0] = clamp(color.r);
    p[1] = clamp(color.g);
    p[2] = clamp(color.b);
  }
  // x1 and y1 are exclusive, so 0 to 16 covers a whole tile. The colour is flat and replaces what
  // is there, so `fill` has to come first and later rectangles cover earlier ones.
  void rect(int column, int row, int x0, int y0, int x1, int y1, Rgb color) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(column, row, x, y, color);
  }
  // The texture rectangle of a tile, half a texel inside its edges.
  static std::array<float, 4> uv(int column, int row) {
    // Tile (1, 0) gives u from 16.5 / 64 = 0.258 to 31.5 / 64 = 0.492. Ending at texel centres
    // keeps a face's edge from sampling the neighbouring tile.
    const float texel = 1.0f / kTexture;
    return {(column * kTile + 0.5f) * texel, (row * kTile + 0.5f) * texel,
            ((column + 1) * kTile - 0.5f) * texel, ((row + 1) * kTile - 0.5f) * texel};
  }
  std::vector<std::uint8_t> png() const {
    std::vector<std::uint8_t> out;
    // stb hands over the encoded bytes through a plain function pointer, so the lambda can capture
    // nothing and gets `out` as its context. The last argument is the row stride, 256 bytes.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
          auto* bytes = static_cast<std::uint8_t*>(data);
          static_cast<std::vector<std::uint8_t>*>(context)->insert(
              static_cast<std::vector<std::uint8_t>*>(context)->end(), bytes, bytes + size);
        },
        &out, kTexture, kTexture, 4, pixels_.data(), kTexture * 4);
    return out;
  }

 private:
  static std::uint32_t hash(int x, int y) {
    // Unsigned arithmetic wraps by definition, and there is no seed, so each run of the generator
    // yields the same texture.
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
  }
  static std::uint8_t clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
  std::vector<std::uint8_t> pixels_;
};

// Tiles of the character's atlas.
enum Tile { Skin, Face, Hair, Workwear, WorkwearFront, Trousers, Shoes, Belt };
// Column and row of each tile, indexed by the `Tile` enumerators: both lists must keep the same
// order.
constexpr std::pair<int, int> kTiles[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1},
                                          {1, 1}, {2, 1}, {3, 1}, {0, 2}};

// Paints each tile by filling it and then drawing details over it. Rows count downwards from the
// top of the tile, since `add_box` puts the first image row at a face's top edge.
Atlas character_atlas() {
  Atlas atlas;
  const Rgb skin{224, 182, 150}, hair{92, 62, 38}, orange{230, 118, 32}, grey{200, 205, 210};
  auto [sc, sr] = kTiles[Skin];
  atlas.fill(sc, sr, skin);
  auto [fc, fr] = kTiles[Face];
  atlas.fill(fc, fr, skin);
  atlas.rect(fc, fr, 0, 0, 16, 3, hair);
  // The whites go down first; the blue then covers columns 4 and 5 of the left one and 11 and 12
  // of the right one, leaving one white column in each eye.
  atlas.rect(fc, fr, 3, 6, 6, 8, {250, 250, 250});
  atlas.rect(fc, fr, 10, 6, 13, 8, {250, 250, 250});
  atlas.rect(fc, fr, 4, 6, 6, 8, {40, 60, 110});
  atlas.rect(fc, fr, 11, 6, 13, 8, {40, 60, 110});
  atlas.rect(fc, fr, 7, 9, 9, 10, {190, 140, 115});
  atlas.rect(fc, fr, 5, 12, 11, 13, {150, 70, 60});
  auto [hc, hr] = kTiles[Hair];
  atlas.fill(hc, hr, hair);
  auto [wc, wr] = kTiles[Workwear];
  atlas.fill(wc, wr, orange);
  atlas.rect(wc, wr, 0, 9, 16, 11, grey);
  auto [pc, pr] = kTiles[WorkwearFront];
  atlas.fill(pc, pr, orange);
  // The same rows as on the plain workwear tile, so the grey band meets at the torso's edges. The
  // zip is drawn later and crosses it.
  atlas.rect(pc, pr, 0, 9, 16, 11, grey);
  atlas.rect(pc, pr, 9, 2, 14, 7, {205, 100, 25});   // chest pocket
  atlas.rect(pc, pr, 7, 0, 9, 16, {120, 120, 125});  // zip
  auto [tc, tr] = kTiles[Trousers];
  atlas.fill(tc, tr, {55, 65, 92});
  atlas.rect(tc, tr, 7, 0, 9, 16, {45, 52, 75});
  auto [oc, orow] = kTiles[Shoes];
  atlas.fill(oc, orow, {42, 36, 30});
  auto [bc, br] = kTiles[Belt];
  atlas.fill(bc, br, {30, 30, 30});
  atlas.rect(bc, br, 6, 3, 10, 13, {190, 170, 90});  // buckle
  return atlas;
}

// Adds a box to the mesh with `front` on its +Z face and `tile` on the other five.
void part(Primitive& mesh, Vec3f min, Vec3f max, Tile tile, Tile front) {
  add_box(mesh, min, max, Atlas::uv(kTiles[tile].first, kTiles[tile].second),
          Atlas::uv(kTiles[front].first, kTiles[front].second));
}
void part(Primitive& mesh, Vec3f min, Vec3f max, Tile tile) {
  part(mesh, min, max, tile, tile);
}

// Stacks boxes from the soles at y -0.5 to the top of the head at 0.5, all in one primitive, so
// the whole figure shares a single material and texture.
Model character() {
  Primitive body;
  for (float side : {-1.0f, 1.0f}) {
    // Mirrors a span for the left side and swaps its ends, so the smaller x still comes first:
    // 0.02 to 0.12 becomes -0.12 to -0.02. With min and max exchanged, `add_box` would turn the
    // faces inside out.
    auto x = [side](float inner, float outer) {
      return side < 0 ? std::pair{-outer, -inner} : std::pair{inner, outer};
    };
    auto [shoe0, shoe1] = x(0.01f, 0.13f);
    part(body, {shoe0, -0.5f, -0.07f}, {shoe1, -0.44f, 0.09f}, Shoes);
    auto [leg0, leg1] = x(0.02f, 0.12f);
    part(body, {leg0, -0.44f, -0.06f}, {leg1, -0.05f, 0.06f}, Trousers);
    auto [arm0, arm1] = x(0.155f, 0.23f);
    part(body, {arm0, 0.0f, -0.05f}, {arm1, 0.28f, 0.05f}, Workwear);
    // The hand is 0.005 narrower than the sleeve at each side. As arm0 is the smaller x on both
    // sides, the same signs work for both arms.
    part(body, {arm0 + 0.005f, -0.07f, -0.04f}, {arm1 - 0.005f, 0.0f, 0.04f}, Skin);
  }
  // The belt reaches 0.005 further out than the torso in front and behind, so it stands out there.
  part(body, {-0.15f, -0.07f, -0.085f}, {0.15f, -0.03f, 0.085f}, Belt);
  part(body, {-0.15f, -0.03f, -0.08f}, {0.15f, 0.29f, 0.08f}, Workwear, WorkwearFront);
  part(body, {-0.04f, 0.29f, -0.04f}, {0.04f, 0.31f, 0.04f}, Skin);
  part(body, {-0.095f, 0.31f, -0.095f}, {0.095f, 0.5f, 0.095f}, Hair, Face);

  Model model;
  model.node_name = "Techniker";
  model.primitives.push_back(std::move(body));
  // Texture 0 is the one PNG added below, and `body` keeps its default material index 0, which is
  // this entry.
  model.materials.push_back(Material{.name = "Techniker", .roughness = 0.85f, .texture = 0});
  model.textures_png.push_back(character_atlas().png());
  return model;
}

Model router() {
  Model model;
  model.node_name = "Fritzbox";
  model.materials = {
      Material{.name = "Casing", .base_color = {0.8f, 0.8f, 0.78f, 1}, .roughness = 0.45f},
      Material{.name = "Lid", .base_color = {0.6f, 0.02f, 0.02f, 1}, .roughness = 0.35f},
      Material{.name = "Antenna", .base_color = {0.03f, 0.03f, 0.035f, 1}, .roughness = 0.6f},
      Material{
          .name = "Lights", .base_color = {0.1f, 0.8f, 0.1f, 1}, .emissive = {0.2f, 2.0f, 0.2f}},
  };
  // These materials have no texture, so the coordinates pick no image; `add_box` still needs a
  // rectangle.
  const std::array<float, 4> whole{0, 0, 1, 1};
  // One primitive per material; the numbers are positions in the list above and must change with
  // its order.
  Primitive casing{.material = 0}, lid{.material = 1}, antennas{.material = 2},
      lights{.material = 3};
  add_box(casing, {-0.42f, -0.5f, -0.28f}, {0.42f, -0.33f, 0.28f}, whole, whole);
  add_box(lid, {-0.4f, -0.33f, -0.26f}, {0.4f, -0.31f, 0.26f}, whole, whole);
  // The antennas start at y -0.31, the top of the lid.
  for (float x : {-0.36f, 0.36f})
    add_box(antennas, {x - 0.02f, -0.31f, -0.22f}, {x + 0.02f, 0.45f, -0.18f}, whole, whole);
  // The lights sit on the casing's front face at z 0.28 and stand out by 0.01, so they do not
  // share a plane with it.
  for (float x : {-0.3f, -0.22f, -0.14f, -0.06f})
    add_box(lights, {x - 0.02f, -0.44f, 0.28f}, {x + 0.02f, -0.41f, 0.29f}, whole, whole);
  model.primitives = {std::move(casing), std::move(lid), std::move(antennas), std::move(lights)};
  return model;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when a model cannot be written and 0 on success, so a build step
// can tell failure from success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarvel_model_generator OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Creates missing parent directories too; an existing directory is no error.
  std::filesystem::create_directories(out);
  using quarvel::models::write_glb_file;
  // The second model is neither built nor written when the first one fails.
  if (!write_glb_file(out / "techniker.glb", character()) ||
      !write_glb_file(out / "fritzbox.glb", router())) {
    std::fprintf(stderr, "cannot write the models into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
