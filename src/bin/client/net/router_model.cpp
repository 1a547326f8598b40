/*
 * Writes the router model built into the program to the asset cache, leaves a file already there
 * as it is, and only logs a failed write.
 */
#include "src/bin/client/net/router_model.hpp"

#include <filesystem>
#include <system_error>

#include "engine/log/log.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/models/models.hpp"

namespace client::net {

void install_router_model(engine::World&) {
  constexpr std::string_view kLog = "client::net::client";
  const auto path = quarvel::app_dirs::asset_cache_root() / "fritzbox.glb";
  std::error_code error;
  // With an error code, exists returns false instead of throwing, so a failed check leads on to
  // the write.
  if (std::filesystem::exists(path, error)) return;
  const auto& bytes = quarvel::models::fritzbox_glb;
  auto written = quarvel::app_dirs::write_confined(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) {
    engine::log::error(kLog, "Failed to write the built-in router model: {}",
                       written.error().message());
    return;
  }
  engine::log::info(kLog, "Wrote the built-in router model to {}", path.string());
}

}  // namespace client::net
