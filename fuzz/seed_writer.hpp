#pragma once
// `fuzz_x --write-seeds DIR` writes the target's seed corpus into DIR and exits; any other
// command line runs libFuzzer as usual.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::fuzz {

// When argv asks for seeds, writes each of `make_seeds()` to DIR/seed_<n> and exits.
template <class MakeSeeds>
void write_seeds_if_asked(int argc, char** argv, MakeSeeds make_seeds) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "--write-seeds") continue;
    const std::string dir = argv[i + 1];
    const std::vector<std::vector<std::uint8_t>> seeds = make_seeds();
    for (std::size_t n = 0; n < seeds.size(); ++n) {
      std::ofstream out(dir + "/seed_" + std::to_string(n), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[n].data()),
                static_cast<std::streamsize>(seeds[n].size()));
      if (!out) {
        std::fprintf(stderr, "cannot write seed %zu into %s\n", n, dir.c_str());
        std::exit(1);
      }
    }
    std::fprintf(stderr, "wrote %zu seeds into %s\n", seeds.size(), dir.c_str());
    std::exit(0);
  }
}

}  // namespace quarvel::fuzz
