/*
 * Turns the QUARVEL_TEST_SERVER_ASSETS macro, fixed at compile time, into a path.
 */
#include "tests/support/test_server/served_assets.hpp"

namespace test {

std::filesystem::path built_asset_folder() {
  return QUARVEL_TEST_SERVER_ASSETS;
}

}  // namespace test
