/*
 * Plays the sending side of asset downloads, including the faults a scenario asks for. list
 * describes the offered files, request queues a transfer, and each step pushes the due transfers
 * forward through the link until the byte budget or the link's room runs out. A transfer sends a
 * start message, chunks in order of offset and a completion, and its fault bends one of these.
 * Time comes in as an argument, so nothing is sent between steps.
 */
#include "tests/support/test_server/asset_serving.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/log/log.hpp"
#include "src/assets/file_hash.hpp"
#include "src/protocol/debug_format.hpp"

namespace test {
namespace {

namespace protocol = quarvel::protocol;
using protocol::ServerMessage;
using scenario::AssetFault;

constexpr std::string_view kLog = "test_server";
// Chunks queued ahead of the client per step, at most: about what one packet round sends.
constexpr std::size_t kBytesPerStep = 1024 * 1024;
// A further chunk is sent only while the link has more room than this, so asset data never starts
// to fill the last part of it.
constexpr std::size_t kSpareRoom = 8 * 1024 * 1024;

// The other asset a fault names: `other=`, else the asset's own id plus 1000.
protocol::AssetId other_of(const scenario::Asset& asset) {
  // Asset 7 without `other=` gives 1007, which need not be offered.
  return asset.other.value_or(protocol::AssetId{asset.id.value + 1000});
}

// Faults that strike halfway, after a step's pause that lets the client take in the first half.
bool strikes_halfway(AssetFault fault) {
  return fault == AssetFault::Disconnect || fault == AssetFault::StartAgain ||
         fault == AssetFault::StartOther;
}

}  // namespace

ServerMessage::AssetList AssetServing::list(const std::filesystem::path& folder) const {
  ServerMessage::AssetList list;
  for (const auto& [id, asset] : offered_) {
    const auto path = folder / asset.source;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    auto hash = quarvel::assets::hash_file(path);
    // A missing file leaves the asset out of the list, even if the scenario states its size and
    // hash.
    if (error || !hash) {
      engine::log::error(kLog, "Asset {} has no file {}", id, path.string());
      continue;
    }
    // Values given by the scenario win over the measured ones, so the list can disagree with the
    // bytes sent later.
    list.assets.push_back(protocol::AssetMetadata{id, asset.file, asset.size.value_or(size),
                                                  asset.hash.value_or(*hash), asset.collider});
  }
  return list;
}

std::optional<AssetServing::Transfer> AssetServing::open(const scenario::Asset& asset,
                                                         const std::filesystem::path& folder) {
  Transfer transfer;
  // This points into offered_, so the entry has to stay in place as long as the transfer lives.
  transfer.asset = &asset;
  transfer.folder = folder;
  transfer.file = std::make_unique<std::ifstream>(folder / asset.source, std::ios::binary);
  std::error_code error;
  transfer.size = std::filesystem::file_size(folder / asset.source, error);
  if (!*transfer.file || error) {
    engine::log::error(kLog, "Asset {} cannot be read from {}", asset.id,
                       (folder / asset.source).string());
    return std::nullopt;
  }
  return transfer;
}

void AssetServing::request(protocol::AssetId id, const std::filesystem::path& folder, double now) {
  auto offered = offered_.find(id);
  if (offered == offered_.end()) {
    engine::log::warn(kLog, "Request for {}, which is not offered", id);
    return;
  }
  const scenario::Asset& asset = offered->second;
  const std::uint64_t answer = ++answered_[id];
  auto transfer = open(asset, folder);
  if (!transfer) return;
  // With `faults` at 2, the first and second requests for this asset are faulty and the third is
  // not; without a value each one is.
  transfer->faulty = asset.fault != AssetFault::None && (!asset.faults || answer <= *asset.faults);
  transfer->start_at =
      now + (transfer->faulty && asset.fault == AssetFault::LateStart ? asset.delay : 0);
  transfers_.push_back(std::move(*transfer));
}

void AssetServing::step(double now, const AssetLink& link) {
  // send_some returns false once a transfer is over, which removes it; one that is not yet due is
  // kept untouched.
  std::erase_if(transfers_, [&](Transfer& transfer) {
    return transfer.start_at <= now && !send_some(transfer, link);
  });
  // Transfers begun by strike wait in unasked_, because adding to transfers_ while erase_if walks
  // it would invalidate its iterators.
  std::move(unasked_.begin(), unasked_.end(), std::back_inserter(transfers_));
  unasked_.clear();
}

void AssetServing::strike(Transfer& transfer, AssetFault fault, const AssetLink& link) {
  const scenario::Asset& asset = *transfer.asset;
  if (fault == AssetFault::StartAgain) {
    link.send(ServerMessage{ServerMessage::AssetStart{asset.id, transfer.size}});
    return;
  }
  // start_other: an offered asset is sent whole from the next step on.
  const protocol::AssetId id = other_of(asset);
  auto offered = offered_.find(id);
  auto other = offered == offered_.end() ? std::nullopt : open(offered->second, transfer.folder);
  // If the other asset is not offered or cannot be read, its start is still announced, with the
  // struck transfer's size, and no chunks follow.
  link.send(ServerMessage{ServerMessage::AssetStart{id, other ? other->size : transfer.size}});
  if (!other) return;
  // Its start message has just gone out, so send_some must not send another.
  other->started = true;
  unasked_.push_back(std::move(*other));
}

bool AssetServing::send_some(Transfer& transfer, const AssetLink& link) {
  const scenario::Asset& asset = *transfer.asset;
  const AssetFault fault = transfer.faulty ? asset.fault : AssetFault::None;
  if (!transfer.started) {
    transfer.started = true;
    // One byte too many is announced, while the loop below still sends the file's real size.
    const std::uint64_t announced = transfer.size + (fault == AssetFault::WrongSize ? 1 : 0);
    link.send(ServerMessage{ServerMessage::AssetStart{asset.id, announced}});
  }
  std::size_t sent = 0;
  // The budget is checked before each chunk, so a step can go over it by part of the last one. An
  // empty file skips the loop, and halfway faults with it.
  while (transfer.next < transfer.size && sent < kBytesPerStep && link.room() > kSpareRoom) {
    // With 100 bytes in chunks of 30, this first holds at offset 60. The first visit only sets
    // paused and ends the step; the next one strikes.
    if (strikes_halfway(fault) && !transfer.struck && transfer.next >= transfer.size / 2) {
      if (!std::exchange(transfer.paused, true)) return true;
      transfer.struck = true;
      if (fault == AssetFault::Disconnect) {
        link.disconnect();
        return false;
      }
      // After the strike the transfer carries on from the same offset.
      strike(transfer, fault, link);
    }
    const std::uint64_t offset = transfer.next;
    // The last chunk is cut to what is left. The chunk size must be above zero, or next would not
    // advance.
    std::vector<std::uint8_t> data(std::min(asset.chunk, transfer.size - offset));
    transfer.file->seekg(static_cast<std::streamoff>(offset));
    transfer.file->read(reinterpret_cast<char*>(data.data()),
                        static_cast<std::streamsize>(data.size()));
    transfer.next += data.size();
    if (fault == AssetFault::WrongHash && offset == 0) data[0] ^= 0xFF;
    // next has already moved on by the true length, so the 16 extra bytes do not disturb the end
    // of the loop.
    if (fault == AssetFault::LongChunk && transfer.next == transfer.size)
      data.resize(data.size() + 16, 0xAB);
    sent += data.size();
    link.send(ServerMessage{ServerMessage::AssetChunk{asset.id, offset, data}});
    if (fault == AssetFault::Repeat)
      link.send(ServerMessage{ServerMessage::AssetChunk{asset.id, offset, data}});
    // Needs an earlier chunk to overlap, so a single-chunk asset never shows this fault. After
    // 1000 bytes at offset 1000, altered bytes go out at offset 500 and contradict both
    // neighbours. The offset cannot go below zero, since no chunk is longer than the one before
    // it.
    if (fault == AssetFault::Overlap && offset > 0 && !transfer.overlapped) {
      transfer.overlapped = true;
      for (std::uint8_t& byte : data) byte ^= 0x5A;
      link.send(ServerMessage{ServerMessage::AssetChunk{asset.id, offset - data.size() / 2, data}});
    }
  }
  if (transfer.next < transfer.size) return true;
  // The wrong completion goes first, while this asset is still open on the client's side.
  if (fault == AssetFault::CompleteOther)
    link.send(ServerMessage{ServerMessage::AssetComplete{other_of(asset)}});
  link.send(ServerMessage{ServerMessage::AssetComplete{asset.id}});
  return false;
}

}  // namespace test
