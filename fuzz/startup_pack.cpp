// What the asset host sends for the startup pack: a ZIP archive unpacked into a scratch cache
// folder (caps, unsafe names, links, broken entries), and the ETag store read back from disk.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/log/log.hpp"
#include "fuzz/seed_writer.hpp"
#include "src/bin/client/systems/startup_download_etags.hpp"
#include "src/bin/client/systems/startup_download_packs.hpp"
#include "src/bin/client/systems/startup_download_zip.hpp"
#include "tests/support/fixtures/zip_builder.hpp"

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::vector<std::uint8_t>> seeds() {
  using test::ZipMethod;
  return {
      bytes_of(test::build_zip({{"sound/a.ogg", "abc", ZipMethod::Store},
                                {"models/b.glb", std::string(300, 'b'), ZipMethod::Deflate},
                                {"c.txt", "ccc", ZipMethod::Bzip2},
                                {"d.txt", "ddd", ZipMethod::Zstd}})),
      bytes_of(test::build_zip(
          {{"../escape.txt", "x"},
           {"link", "/etc/passwd", ZipMethod::Store, true},
           {"broken.bin", std::string(100, 'z'), ZipMethod::Deflate, false, true}})),
      bytes_of("pack.zip\t\"v1\"\r\nother.zip\tW/\"x\ty\"\nno tab here\n"),
      // A lone local header declaring PPMd (method 98), whose decoder once asked for 74 MB.
      bytes_of(std::string("PK\x03\x04\x0a\x00\x00\x08\x62\x00\x00\x00\x21\x00\xc2\x41"
                           "\x24\x35\x03\x00\x00\x00\x03\x00\x00\x00\x0b\x00\x00\x00"
                           "s/donau.ogga\x04\x03tcKPb0(\xb5\x00",
                           53)),
  };
}

// Entries are capped small so a run stays fast; the caps themselves are under test too.
constexpr client::systems::ZipLimits kLimits{1 << 16, 1 << 18};

// The extractor syncs every file it writes: on a disk that costs several times the unpacking
// under test, so the scratch folder goes into memory where the machine has a tmpfs.
std::filesystem::path scratch_base() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

const std::filesystem::path& scratch() {
  static const std::filesystem::path folder =
      scratch_base() / ("quarvel-fuzz-pack-" + std::to_string(::getpid()));
  return folder;
}

void remove_scratch() {
  std::error_code error;
  std::filesystem::remove_all(scratch(), error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quarvel::fuzz::write_seeds_if_asked(*argc, *argv, seeds);
  engine::log::set_filter("error");
  // Made before the exit handler is registered, so the path outlives the handler's run.
  (void)scratch();
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::filesystem::remove_all(scratch());
  std::filesystem::create_directories(scratch());
  (void)client::systems::extract_zip(input, scratch(), kLimits);
  (void)client::systems::parse_etag_store(input);
  (void)client::systems::parse_pack_contents(input);
  return 0;
}
