// Resident memory of the headless client before and after 100 visits to the main menu (into
// the game and back): what a visit loads must be reused or freed, so the two stay close.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "bench/assets/benches.hpp"
#include "engine/log/log.hpp"
#include "tests/support/client_driver/client_driver.hpp"

namespace {

double resident_mib() {
  long pages_total = 0, pages_resident = 0;
  std::ifstream("/proc/self/statm") >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

}  // namespace

bool bench::menu_memory() {
  test::ClientDriver client({.first_frame = false});
  engine::log::set_filter("warn");
  client.frame();
  auto visit = [&] {
    client.go_to(client::AppState::InGame);
    client.go_to(client::AppState::MainMenu);
    client.frames(3);
  };
  // The first visits load the fonts (on the I/O pool) and fill the caches.
  visit();
  client.app().update_until([] { return false; }, std::chrono::milliseconds(200));
  visit();
  const double before = resident_mib();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) visit();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double after = resident_mib();
  std::printf("resident memory before 100 menu visits: %.1f MiB\n", before);
  std::printf("resident memory after 100 menu visits: %.1f MiB (%.2f s)\n", after, seconds);
  std::printf("ratio %.2f (after / before)\n", after / before);
  return true;
}
