// Checking the asset cache against a server's list at the start of a game: every file is
// hashed on the I/O pool (nothing remembered yet), beside `xxhsum -H3` hashing the same files
// one after another. The files are fresh, so both read them from the page cache.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "bench/assets/benches.hpp"
#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/assets/file_hash.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files of pseudo-random bytes whose sizes vary around the mean, with their list entries.
std::vector<quarvel::protocol::AssetMetadata> write_cache(const fs::path& dir, std::size_t mib,
                                                          std::size_t files) {
  std::vector<quarvel::protocol::AssetMetadata> list;
  const std::size_t total = mib * 1024 * 1024;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::vector<std::uint8_t> bytes;
  std::size_t written = 0;
  for (std::size_t i = 0; i < files; ++i) {
    // Half to one and a half times the mean, the last file taking what is left.
    const std::size_t mean = total / files;
    std::size_t size = i + 1 == files ? total - written : mean / 2 + (i * 7919) % (mean + 1);
    size = std::min(size, total - written);
    bytes.resize(size);
    for (std::size_t b = 0; b + 8 <= size; b += 8) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      std::memcpy(&bytes[b], &state, 8);
    }
    const std::string name = fmt::format("pack{}/asset{:04}.bin", i % 10, i);
    test::write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    list.push_back({quarvel::protocol::AssetId{static_cast<std::uint32_t>(i)}, name, size,
                    quarvel::assets::xxh3_64(bytes), std::nullopt});
    written += size;
  }
  return list;
}

// Seconds `xxhsum -H3` takes over the files, its output discarded; none when it cannot run.
std::optional<double> time_xxhsum(const fs::path& dir,
                                  const std::vector<quarvel::protocol::AssetMetadata>& list) {
  std::vector<std::string> args{"xxhsum", "-H3"};
  for (const auto& asset : list) args.push_back((dir / asset.filename).string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "xxhsum", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(child, &status, 0);
  const double took = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return took;
}

// Seconds from the list's arrival until every file is found cached, polling as frames do.
std::optional<double> time_manager(const fs::path& dir,
                                   const std::vector<quarvel::protocol::AssetMetadata>& list) {
  const engine::TaskPools pools = engine::TaskPools::create();
  auto manager = client::systems::ClientAssetManager::create(dir, pools.io);
  const auto start = Clock::now();
  client::systems::handle_asset_list(manager, list);
  while (!manager.checks.empty()) {
    client::systems::poll_asset_work(manager, Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const double took = seconds_since(start);
  if (manager.available_assets.size() != list.size()) return std::nullopt;
  return took;
}

}  // namespace

bool bench::cache_verification(std::size_t mib, std::size_t files) {
  test::TempAppDirs dirs;
  const fs::path cache = quarvel::app_dirs::asset_cache_root();
  const auto list = write_cache(cache, mib, files);
  engine::log::set_filter("warn");
  // Best of three each, taken in turns, so a busy moment of the machine hurts neither alone.
  std::optional<double> ours, reference;
  for (int run = 0; run < 3; ++run) {
    auto took = time_manager(cache, list);
    if (!took) {
      fmt::print(stderr, "the cache check did not find every file cached\n");
      return false;
    }
    ours = std::min(ours.value_or(*took), *took);
    if (auto theirs = time_xxhsum(cache, list))
      reference = std::min(reference.value_or(*theirs), *theirs);
  }
  const double gib = static_cast<double>(mib) / 1024.0;
  fmt::print("cache check at game start, {} MiB in {} files: {:.3f} s ({:.2f} GiB/s)\n", mib, files,
             *ours, gib / *ours);
  if (!reference) {
    fmt::print("xxhsum -H3 could not run (package xxhash); no comparison\n");
    return true;
  }
  fmt::print("xxhsum -H3 over the same files: {:.3f} s ({:.2f} GiB/s)\n", *reference,
             gib / *reference);
  fmt::print("ratio {:.2f} (cache check / xxhsum, target at most 1.1)\n", *ours / *reference);
  return true;
}
