#include "tests/support/test_server/startup_pack.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "src/bin/client/audio/collision_sounds.hpp"
#include "src/bin/client/audio/footsteps.hpp"
#include "src/bin/client/audio/ui_sounds.hpp"
#include "src/bin/client/ui/main_menu/main_menu_music.hpp"
#include "tests/support/fixtures/ktx2_builder.hpp"
#include "tests/support/fixtures/sound_files.hpp"
#include "tests/support/fixtures/zip_builder.hpp"

namespace test {
namespace {

constexpr std::string_view kCache = "cache://";

struct Tone {
  double seconds;
  double frequency;
  double amplitude;
};

ZipEntry sound(std::string name, Tone tone) {
  const std::vector<std::byte> ogg = tone_ogg(tone.seconds, tone.frequency, tone.amplitude);
  // Already compressed: stored, so the client does not inflate it for nothing.
  return {.name = std::move(name),
          .data = std::string(reinterpret_cast<const char*>(ogg.data()), ogg.size()),
          .method = ZipMethod::Store};
}

// The cache-relative path of a "cache://" asset path.
std::string in_cache(std::string_view asset_path) {
  if (asset_path.starts_with(kCache)) asset_path.remove_prefix(kCache.size());
  return std::string(asset_path);
}

// Short tones a semitone apart, so the sounds of one set are told apart by ear.
void add_set(std::vector<ZipEntry>& entries, const std::vector<std::string>& paths, double base) {
  double frequency = base;
  for (const std::string& path : paths) {
    entries.push_back(sound(in_cache(path), {0.12, frequency, 0.4}));
    frequency *= 1.0594631;
  }
}

// Sky faces (+X, -X, +Y, -Y, +Z, -Z) of 8 by 8 sRGB texels: the sides fade from a pale horizon
// to blue, the top is blue, the bottom the colour of dry ground.
std::vector<std::uint8_t> sky_cube() {
  constexpr int kSide = 8;
  std::vector<std::uint8_t> texels;
  for (int face = 0; face < 6; ++face) {
    for (int y = 0; y < kSide; ++y) {
      const double up = 1.0 - (y + 0.5) / kSide;  // 1 at the face's top row
      std::vector<std::uint8_t> texel;
      if (face == 2) {
        texel = {96, 140, 210, 255};
      } else if (face == 3) {
        texel = {92, 84, 70, 255};
      } else {
        texel = {static_cast<std::uint8_t>(200 - 100 * up),
                 static_cast<std::uint8_t>(215 - 70 * up), static_cast<std::uint8_t>(232 - 20 * up),
                 255};
      }
      for (int x = 0; x < kSide; ++x) texels.insert(texels.end(), texel.begin(), texel.end());
    }
  }
  return texels;
}

}  // namespace

std::string build_startup_pack(const scenario::Scenario& scenario) {
  std::vector<ZipEntry> entries;
  entries.push_back(sound(in_cache(client::ui::main_menu::kMainMenuTrack), {6.0, 220.0, 0.25}));
  add_set(entries, client::audio::ui_sound_paths(), 880.0);
  add_set(entries, client::audio::collision_sound_paths(), 110.0);
  add_set(entries, client::audio::footstep_sound_paths(), 70.0);
  std::set<std::string> named;  // a sound the scenario plays again is packed once
  for (const scenario::Step& step : scenario.steps) {
    std::visit(
        [&](const auto& command) {
          using C = std::decay_t<decltype(command)>;
          if constexpr (std::is_same_v<C, scenario::Sound> ||
                        std::is_same_v<C, scenario::StartSound>) {
            if (named.insert(command.name).second)
              entries.push_back(sound("sound/" + command.name, {1.0, 330.0, 0.4}));
          } else if constexpr (std::is_same_v<C, scenario::Sky>) {
            if (!named.insert(command.name).second) return;
            const std::vector<std::uint8_t> cube =
                build_ktx2({.width = 8, .height = 8, .faces = 6, .levels = {sky_cube()}});
            entries.push_back(
                {.name = "hdri/" + command.name, .data = std::string(cube.begin(), cube.end())});
          }
        },
        step.command);
  }
  return build_zip(entries);
}

void serve_startup_pack(HttpServer& http, const scenario::Scenario& scenario) {
  http.serve("/quarvel/startup.txt", "startup.zip\n");
  std::string pack = build_startup_pack(scenario);
  // Another pack (another scenario, another build of this program) has another tag.
  const std::string etag = fmt::format("\"{:016x}\"", std::hash<std::string>{}(pack));
  http.serve(
      "/quarvel/startup.zip",
      HttpResource{.body = std::move(pack), .etag = etag, .content_type = "application/zip"});
}

}  // namespace test
