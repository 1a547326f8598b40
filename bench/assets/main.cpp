// bench_assets [--cache-mib N] [--cache-files N] [--transfer-mib N]: the asset benchmarks. The
// defaults keep a CI run to a few seconds; the full-size figures come from
// `--cache-mib 1024 --cache-files 2000 --transfer-mib 64`.

#include <CLI/CLI.hpp>

#include "bench/assets/benches.hpp"

int main(int argc, char** argv) {
  CLI::App app("Asset benchmarks", "bench_assets");
  std::size_t cache_mib = 128, cache_files = 200, transfer_mib = 16;
  app.add_option("--cache-mib", cache_mib, "Size of the asset cache checked at game start")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--cache-files", cache_files, "Number of files it holds")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--transfer-mib", transfer_mib, "Size of the asset transferred")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  bool measured = bench::menu_memory();
  measured = bench::cache_verification(cache_mib, cache_files) && measured;
  measured = bench::asset_transfer(transfer_mib) && measured;
  return measured ? 0 : 1;
}
