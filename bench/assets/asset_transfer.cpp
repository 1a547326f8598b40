// One large asset from the scripted server on loopback into the cache: the headless client
// joins, finds the asset missing, asks for it, receives it in chunks, verifies and stores it.
// Frames run back to back; the figure is wall-clock time from the request to the stored file.

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "bench/assets/benches.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "tests/client/game/game_driver.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

bool bench::asset_transfer(std::size_t mib) {
  test::GameDriver game(
      fmt::format("0 welcome\n0 asset id=1 file=big.bin chunk={}\n0 assets\n", kChunk));
  engine::log::set_filter("error");
  test::TempDir served;
  std::string content(mib * 1024 * 1024, '\0');
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::memcpy(&content[i], &state, 8);
  }
  test::write_file(served.path() / "big.bin", content);
  game.server.serve_assets_from(served.path());
  game.join();

  const auto& manager = game.world().resource<client::systems::ClientAssetManager>();
  const quarvel::protocol::AssetId id{1};
  std::optional<Clock::time_point> requested;
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  while (!manager.available_assets.contains(id) && Clock::now() < give_up) {
    game.frame();
    if (!requested && manager.requested) requested = Clock::now();
    // While the file is verified on the I/O pool the frames have nothing to do.
    if (manager.current_download && manager.current_download->verification.valid())
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (!requested || !manager.available_assets.contains(id)) {
    fmt::print(stderr, "the asset never arrived\n");
    return false;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - *requested).count();
  if (test::read_file(quarvel::app_dirs::asset_cache_root() / "big.bin") != content) {
    fmt::print(stderr, "the stored asset differs from the served one\n");
    return false;
  }
  fmt::print("asset transfer over loopback, {} MiB in {} KiB chunks: {:.2f} s, {:.1f} MB/s\n", mib,
             kChunk / 1024, seconds, static_cast<double>(content.size()) / 1e6 / seconds);
  return true;
}
