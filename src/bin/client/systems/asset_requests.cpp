// Asking the server for needed assets one at a time, with a time-out on every request and
// transfer and a growing pause before an asset that failed is asked for again.

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/log/rate_limit.hpp"
#include "src/bin/client/net/client_send.hpp"
#include "src/bin/client/systems/asset_manager.hpp"
#include "src/bin/client/systems/asset_manager_steps.hpp"
#include "src/protocol/debug_format.hpp"

namespace client::systems {
namespace {

using asset_steps::kLog;

// Expects a verification that has ended. The transfer is moved out and current_download emptied
// first, so the next request is free to go out; a stored file becomes available, and every other
// outcome counts as a failed try.
void finish_verification(ClientAssetManager& manager) {
  AssetDownload download = std::move(*manager.current_download);
  manager.current_download.reset();
  const AssetId id = download.asset_id;
  const VerifiedDownload* verified = download.verification.poll();
  if (!verified) {
    engine::log::limited::warn(kLog, "Asset {} could not be checked", id);
  } else if (verified->stored) {
    engine::log::limited::info(kLog, "Asset {} ({}) downloaded successfully", id,
                               download.file_name);
    // Must come before make_available, which takes `cache_name` away. With the hash remembered, a
    // later list can accept the file without reading it.
    asset_steps::remember_hash(manager, manager.cache_dir / download.cache_name, verified->stamp,
                               verified->hash);
    asset_steps::make_available(manager, id, std::move(download.cache_name),
                                std::move(download.collider));
    // A later download of the same asset starts again with the full number of tries.
    manager.failures.erase(id);
    return;
  } else if (!verified->error.empty()) {
    engine::log::limited::warn(kLog, "Failed to write asset {}: {}", id, verified->error);
  } else {
    engine::log::limited::warn(kLog, "Asset {} hash mismatch: expected {}, got {}", id,
                               download.expected_hash, verified->hash);
  }
  asset_steps::fail_asset(manager, id);
}

// The transfer cannot go on without its connection; the asset goes back to the front.
bool end_transfer_without_connection(ClientAssetManager& manager) {
  bool changed = manager.requested.has_value();
  manager.requested.reset();
  // Verification needs no connection, so a transfer that has reached it carries on.
  if (!manager.current_download || manager.current_download->verification.valid()) return changed;
  const AssetId id = manager.current_download->asset_id;
  engine::log::limited::info(kLog, "Download of {} ended with the connection", id);
  manager.current_download.reset();
  // Queued directly rather than through fail_asset: a lost connection costs no try and brings no
  // pause.
  manager.needed_assets.insert(manager.needed_assets.begin(), id);
  return true;
}

// The first queued asset whose pause is over.
std::optional<AssetId> next_ready(const ClientAssetManager& manager) {
  // Assets still in their pause are passed over, so one that keeps failing does not hold up those
  // behind it.
  for (AssetId id : manager.needed_assets) {
    auto failed = manager.failures.find(id);
    if (failed == manager.failures.end() || failed->second.not_before <= manager.now) return id;
  }
  return std::nullopt;
}

}  // namespace

engine::Duration retry_delay(const AssetRetryPolicy& policy, int failures) {
  engine::Duration delay = policy.first_delay;
  // With the default policy, failures 1 to 7 give 1, 2, 4, 8, 16, 32 and 60 s; the last doubles to
  // 64 and is cut to the maximum. The loop ends once the maximum is reached, however large the
  // count.
  for (int i = 1; i < failures && delay < policy.max_delay; ++i) delay *= 2;
  return std::min(delay, policy.max_delay);
}

// The failure record outlives the last try, and its count is what marks the asset as given up.
bool asset_steps::given_up(const ClientAssetManager& manager, AssetId id) {
  auto failed = manager.failures.find(id);
  return failed != manager.failures.end() && failed->second.count >= manager.retry.max_attempts;
}

void asset_steps::fail_asset(ClientAssetManager& manager, AssetId id) {
  AssetFailures& failed = manager.failures[id];
  ++failed.count;
  // Removes every copy of the id, which may be queued twice. An asset given up below is thereby
  // out of the queue for good measure, and one to be retried is put back once.
  std::erase(manager.needed_assets, id);
  if (failed.count >= manager.retry.max_attempts) {
    engine::log::limited::warn(kLog, "Giving up on asset {} after {} failed attempts", id,
                               failed.count);
    return;
  }
  const engine::Duration delay = retry_delay(manager.retry, failed.count);
  // Counted from the time of the latest poll, not from a clock read here.
  failed.not_before = manager.now + delay;
  manager.needed_assets.insert(manager.needed_assets.begin(), id);
  engine::log::limited::warn(kLog, "Asset {} download failed, will retry in {} s", id,
                             engine::seconds(delay));
}

void asset_steps::fail_download(ClientAssetManager& manager) {
  // Needs a transfer in progress. The id is copied because the reset destroys the record that
  // holds it.
  const AssetId id = manager.current_download->asset_id;
  manager.current_download.reset();
  fail_asset(manager, id);
}

bool poll_asset_work(ClientAssetManager& manager, engine::Duration now) {
  // Set before anything else, because fail_asset measures its pause from it.
  manager.now = now;
  bool changed = asset_steps::take_finished_checks(manager);
  const engine::Duration timeout = manager.retry.timeout;
  if (manager.current_download) {
    AssetDownload& download = *manager.current_download;
    if (download.verification.valid()) {
      // The time-out does not apply to a running verification, however long the hashing takes.
      if (!download.verification.is_finished()) return changed;
      finish_verification(manager);
      return true;
    }
    // The wait restarts with each chunk written, so a slow transfer lives on while bytes keep
    // arriving.
    if (now - download.last_activity < timeout) return changed;
    if (download.complete_announced)
      engine::log::limited::warn(kLog, "Asset {} incomplete: got {} of {} bytes", download.asset_id,
                                 download.received_bytes, download.expected_size);
    else
      engine::log::limited::warn(kLog, "Asset {} transfer stalled: nothing arrived for {} s",
                                 download.asset_id, engine::seconds(timeout));
    asset_steps::fail_download(manager);
    return true;
  }
  if (manager.requested && now - manager.requested->sent_at >= timeout) {
    const AssetId id = manager.requested->id;
    engine::log::limited::warn(kLog, "Asset {} was requested {} s ago and has not started", id,
                               engine::seconds(timeout));
    manager.requested.reset();
    asset_steps::fail_asset(manager, id);
    return true;
  }
  return changed;
}

void request_needed_assets(engine::World& world) {
  auto resource = world.get_resource_mut<ClientAssetManager>();
  if (!resource) return;
  // This runs every frame; going round change detection keeps idle frames from marking the
  // resource changed, and set_changed below does it when something happened.
  ClientAssetManager& manager = resource.bypass_change_detection();
  quarvel::network::NetworkClient* client = net::connected_client(world);
  // Done before polling, so a transfer cut off with the connection is queued again instead of
  // being timed out as a failed try.
  bool changed = client ? false : end_transfer_without_connection(manager);
  changed |= poll_asset_work(manager, world.resource<engine::RealTime>().elapsed);
  if (client && !manager.current_download && !manager.requested) {
    if (auto id = next_ready(manager)) {
      using quarvel::protocol::ClientMessage;
      net::send_client_message(*client, ClientMessage{ClientMessage::AssetRequest{*id}});
      // The id is still in needed_assets, so this record is what stops it from being sent again
      // next frame.
      manager.requested = ClientAssetManager::Request{*id, manager.now};
      engine::log::limited::info(kLog, "Requested asset {} from server", *id);
      changed = true;
    }
  }
  if (changed) resource.set_changed();
}

}  // namespace client::systems
