/*
 * Handles are given out before their files are read, and the result is settled later on the frame
 * thread. `load` reserves a slot, records it as Loading and queues a task that reads and decodes
 * the file. `update` collects ended tasks, `finish` moves their values into the collections or
 * marks the slots failed, and `free_unused` then forgets slots whose last handle went. One mutex
 * guards the shared tables; it may be held while a tracker locks its own, never the other way
 * round. `finish` and `free_unused` lock it themselves, so call them without it.
 */
#include "engine/assets/asset_server.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace engine::assets {
namespace detail {
namespace {

constexpr std::string_view kLog = "engine::assets";

struct LabelSlot {
  std::string label;  // empty: the file's own asset
  std::uint32_t type = 0;
  AssetIndex slot;
  // Weak, so the tables never keep an asset alive: once the last handle goes, `lock` gives null
  // and the entry counts as absent, even before `free_unused` erases it.
  std::weak_ptr<StrongRef> weak;
};

struct LoadOutcome {
  // Starts as an error, so a task that gives up early or ends without a result fails its slots
  // instead of leaving them Loading.
  std::expected<std::shared_ptr<void>, std::string> root =
      std::unexpected(std::string("loading was cancelled"));
  std::uint32_t root_type = 0;
  std::vector<Produced> produced;
  std::vector<UntypedAssetId> dependencies;
  bool missing_at_run_time = false;  // a file a download has not put there (yet)
};

struct AssetInfo {
  std::string path;
  LoadState state = LoadState::Loading;
  std::string error;
  std::vector<UntypedAssetId> dependencies;
  std::weak_ptr<FileLoad> file;
  std::string label;
};

}  // namespace

// One load of one file: every slot handed out for it, by label, until the load ends.
struct FileLoad {
  AssetPath path;  // without a label
  LoadSettings settings;
  std::map<std::string, LabelSlot> by_label;
  // Slots that `finish` has yet to settle. One whose label was reserved again is overwritten in
  // `by_label` but stays here, so it still gets filled or released.
  std::vector<LabelSlot> reserved;
  bool finished = false;
};

class ServerCore : public std::enable_shared_from_this<ServerCore> {
 public:
  ServerCore(AssetSources sources, std::shared_ptr<TaskPool> io)
      : sources(std::move(sources)), io(std::move(io)) {}

  struct InFlight {
    std::shared_ptr<FileLoad> file;
    Task<LoadOutcome> task;
    std::optional<LoadOutcome> ready;  // decided without a task (no loader for the file)
  };
  struct ImmediateFailure {
    UntypedAssetId id;
    std::string error;
  };

  // Guards the tables below and the changing parts of a FileLoad. `finish` and `update` also read
  // `types` without it, which holds only while types are registered on the frame thread.
  mutable std::mutex mutex;
  const AssetSources sources;  // fixed once the server exists, so tasks read it without the lock
  std::shared_ptr<TaskPool> io;
  std::unordered_map<std::uint32_t, TypeOps> types;
  std::map<std::string, std::pair<std::uint32_t, ErasedLoader>, std::less<>> loaders;
  std::unordered_map<std::string, std::shared_ptr<FileLoad>> files;
  std::unordered_map<UntypedAssetId, AssetInfo> infos;
  std::vector<InFlight> in_flight;
  std::vector<ImmediateFailure> failed_now;
  // Lets a frame with nothing loading skip the lock.
  std::atomic<bool> pending{false};
  // Read by the frame thread only (which is also the only one to register types).
  std::vector<TypeOps> frame_types;
  // Each path's failure is logged once per reason: a missing file asked for again every time a
  // menu or a game starts would otherwise flood the log. Frame thread only.
  std::unordered_set<std::string> reported_failures;

  // Hands out a new slot of `type` for `label` of `file` (lock held).
  Claim reserve(const std::shared_ptr<FileLoad>& file, const std::string& label,
                std::uint32_t type) {
    const TypeOps& ops = types.at(type);
    const AssetIndex slot = ops.tracker->reserve();
    auto strong = std::make_shared<StrongRef>(ops.tracker, slot);
    LabelSlot entry{label, type, slot, strong};
    file->by_label[label] = entry;
    file->reserved.push_back(entry);
    AssetPath labeled = file->path;
    labeled.label = label;
    infos[{type, slot}] = AssetInfo{labeled.to_string(), LoadState::Loading, {}, {}, file, label};
    return {slot, std::move(strong)};
  }

  // Starts reading and decoding `file` on the I/O pool (lock held).
  void start(const std::shared_ptr<FileLoad>& file) {
    pending.store(true);
    const std::string extension = file->path.extension();
    auto loader = loaders.find(extension);
    // Decided at once but still queued: only `update` has the world that the failure message is
    // written to.
    if (loader == loaders.end()) {
      LoadOutcome outcome;
      outcome.root = std::unexpected(extension.empty()
                                         ? std::string("no loader for files without an extension")
                                         : fmt::format("no loader for \".{}\" files", extension));
      in_flight.push_back({file, {}, std::move(outcome)});
      return;
    }
    std::optional<std::filesystem::path> folder;
    if (auto resolved = sources.resolve(file->path)) folder = resolved->parent_path();
    in_flight.push_back(
        {file,
         io->spawn([core = weak_from_this(), file, type = loader->second.first,
                    load = loader->second.second, folder, settings = file->settings] {
           LoadOutcome outcome;
           // The task captures a weak pointer, so a queued load does not keep the server alive;
           // with the server gone, the cancelled outcome is returned.
           auto self = core.lock();
           if (!self) return outcome;
           auto bytes = self->sources.read(file->path);
           if (!bytes) {
             outcome.root = std::unexpected(std::move(bytes.error()));
             outcome.missing_at_run_time = self->sources.missing_at_run_time(file->path);
             return outcome;
           }
           LoadContext context(self, file, file->path, folder);
           outcome.root = load(std::move(*bytes), context);
           outcome.root_type = type;
           // The settings function casts the pointer to its own type, so running it on what
           // another type's loader made would be undefined behaviour.
           if (outcome.root && settings.apply && settings.type == type) {
             settings.apply(outcome.root->get());
           }
           outcome.produced = context.take_produced();
           outcome.dependencies = context.take_dependencies();
           return outcome;
         }),
         std::nullopt});
  }

  std::string_view type_name(std::uint32_t type) const {
    auto found = types.find(type);
    return found == types.end() ? std::string_view("an unregistered type") : found->second.name;
  }

  // Walks the dependencies depth first. An own state other than Loaded is returned as it is.
  // Otherwise a Failed dependency decides at once, and any other state but Loaded, even NotLoaded,
  // turns the result into Loading. With dependencies Loaded, Loading, Failed in that order, the
  // fold goes Loaded, Loading, then returns Failed.
  LoadState recursive_state(UntypedAssetId id, std::unordered_set<UntypedAssetId>& seen) const {
    auto found = infos.find(id);
    if (found == infos.end()) return LoadState::NotLoaded;
    const AssetInfo& info = found->second;
    // An id met before reports just its own Loaded state, which ends cycles; its dependencies are
    // folded in at the first visit.
    if (info.state != LoadState::Loaded || !seen.insert(id).second) return info.state;
    LoadState folded = LoadState::Loaded;
    for (const UntypedAssetId& dependency : info.dependencies) {
      const LoadState state = recursive_state(dependency, seen);
      if (state == LoadState::Failed) return LoadState::Failed;
      if (state != LoadState::Loaded) folded = LoadState::Loading;
    }
    return folded;
  }

  void finish(World& world, const std::shared_ptr<FileLoad>& file, LoadOutcome outcome);
  // Frees the assets whose handles are gone; true when a pass freed anything.
  bool free_unused(World& world);
};

namespace {

struct Fill {
  LabelSlot slot;
  std::shared_ptr<void> value;
};

}  // namespace

// Sorts the file's reserved slots into fills and failures under the lock, then changes collections
// and trackers. A reserved slot must be released once: by the collection when its value is freed,
// or here when it never got one.
void ServerCore::finish(World& world, const std::shared_ptr<FileLoad>& file, LoadOutcome outcome) {
  std::vector<Fill> fills;
  std::vector<std::pair<LabelSlot, std::string>> failures;
  {
    std::lock_guard lock(mutex);
    // Set under the same lock that empties `reserved`: a later `load` sees the flag and starts a
    // new read instead of adding a slot that nothing would settle.
    file->finished = true;
    for (const LabelSlot& slot : file->reserved) {
      if (auto info = infos.find({slot.type, slot.slot}); info != infos.end())
        info->second.dependencies = outcome.dependencies;
      if (!outcome.root) {
        failures.emplace_back(slot, outcome.root.error());
      } else if (slot.label.empty()) {
        // The file decoded, but the handle may be for another type. `insert` casts without a
        // check, so a mismatch has to fail here.
        if (slot.type == outcome.root_type) {
          fills.push_back({slot, *outcome.root});
        } else {
          failures.emplace_back(slot,
                                fmt::format("{} holds {}, not {}", file->path.to_string(),
                                            type_name(outcome.root_type), type_name(slot.type)));
        }
      } else {
        // Matched by slot and not by label, since a label can get a second slot during one load,
        // when its handle is dropped and the path asked for again.
        auto produced = std::ranges::find_if(outcome.produced, [&](const Produced& p) {
          return p.slot == slot.slot && p.type == slot.type;
        });
        if (produced != outcome.produced.end() && produced->value) {
          fills.push_back({slot, std::move(produced->value)});
        } else if (produced != outcome.produced.end()) {
          failures.emplace_back(slot, produced->error);
        } else {
          failures.emplace_back(
              slot, fmt::format("no {} labelled \"{}\" in {}", type_name(slot.type), slot.label,
                                file->path.to_string()));
        }
      }
    }
    file->reserved.clear();
  }
  if (!outcome.root) {
    const std::string path = file->path.to_string();
    // The key joins path and error, so a path that fails for a new reason is logged again. Only a
    // failed root is logged here; a missing label or wrong type shows in the slot's error and
    // message.
    const bool first =
        reported_failures.insert(fmt::format("{}\n{}", path, outcome.root.error())).second;
    // A download's folder lacking a file is no fault here: the download says why it lacks it.
    if (first && outcome.missing_at_run_time) {
      log::debug(kLog, "Not downloaded: {}", path);
    } else if (first) {
      log::warn(kLog, "Failed to load {}: {}", path, outcome.root.error());
    }
  }

  std::vector<AssetLoadEnded> ended;
  for (Fill& fill : fills) {
    const UntypedAssetId id{fill.slot.type, fill.slot.slot};
    // Held while the asset goes in, so a handle dropped meanwhile frees it in the usual way.
    std::shared_ptr<StrongRef> holder = fill.slot.weak.lock();
    const TypeOps& ops = types.at(fill.slot.type);
    // No handle is left, so no value goes in. `free_unused` releases only filled slots, which
    // leaves the release to this branch.
    if (!holder) {
      ops.tracker->release(fill.slot.slot);
      continue;
    }
    ops.insert(world, fill.slot.slot, fill.value);
    std::lock_guard lock(mutex);
    if (auto info = infos.find(id); info != infos.end()) {
      info->second.state = LoadState::Loaded;
      ended.push_back({id, info->second.path, LoadState::Loaded, {}});
    }
  }
  for (auto& [slot, error] : failures) {
    const UntypedAssetId id{slot.type, slot.slot};
    // The slot may be reused while the failed handle still exists. That handle keeps the old
    // generation and so cannot reach the next asset: slot 3 of generation 0 comes back as slot 3
    // of generation 1.
    types.at(slot.type).tracker->release(slot.slot);
    std::lock_guard lock(mutex);
    if (auto info = infos.find(id); info != infos.end()) {
      info->second.state = LoadState::Failed;
      info->second.error = error;
      if (!slot.weak.expired()) ended.push_back({id, info->second.path, LoadState::Failed, error});
    }
  }
  for (AssetLoadEnded& message : ended) world.write_message(std::move(message));
}

// Makes one pass over the collections. A freed asset may drop handles of its own: those of a type
// later in the list are caught in this pass, those of an earlier type in the next, so `update`
// repeats the call.
bool ServerCore::free_unused(World& world) {
  bool freed = false;
  for (const TypeOps& ops : frame_types) {
    const std::vector<AssetIndex> gone = ops.free_unused(world);
    if (gone.empty()) continue;
    freed = true;
    std::lock_guard lock(mutex);
    for (const AssetIndex& slot : gone) {
      auto info = infos.find({ops.type, slot});
      if (info == infos.end()) continue;
      if (auto file = info->second.file.lock()) {
        auto entry = file->by_label.find(info->second.label);
        // A newer reservation may own the label by now. The type is compared too because slots are
        // numbered per collection, so two types can share a number.
        if (entry != file->by_label.end() && entry->second.slot == slot &&
            entry->second.type == ops.type) {
          file->by_label.erase(entry);
        }
        // An unfinished load stays listed even with no label left, so asking for the path again
        // joins it. The entry is erased only if it is still this load and not a newer one.
        if (file->by_label.empty() && file->finished) {
          auto listed = files.find(file->path.key());
          if (listed != files.end() && listed->second == file) files.erase(listed);
        }
      }
      infos.erase(info);
    }
  }
  return freed;
}

// Returns the live handle for a path and label, joins a load still running, or starts a new one.
// The lock is held throughout, so two threads asking for one path together start one read.
Claim load(ServerCore& core, const AssetPath& path, std::uint32_t type, LoadSettings settings) {
  std::lock_guard lock(core.mutex);
  if (!core.types.contains(type)) {
    log::error(kLog, "Cannot load {}: its asset type was never registered", path.to_string());
    return {};
  }
  std::shared_ptr<FileLoad>& file = core.files[path.key()];
  if (file) {
    if (auto slot = file->by_label.find(path.label); slot != file->by_label.end()) {
      // Null between the end of the last handle and the next `free_unused`; the label then counts
      // as not loaded.
      if (auto strong = slot->second.weak.lock()) {
        if (slot->second.type == type) return {slot->second.slot, std::move(strong)};
        // The same path asked for as another type: a handle of its own that fails.
        const TypeOps& ops = core.types.at(type);
        const AssetIndex index = ops.tracker->reserve();
        auto own = std::make_shared<StrongRef>(ops.tracker, index);
        const std::string error =
            fmt::format("{} holds {}, not {}", path.to_string(), core.type_name(slot->second.type),
                        core.type_name(type));
        core.infos[{type, index}] =
            AssetInfo{path.to_string(), LoadState::Loading, {}, {}, {}, path.label};
        core.failed_now.push_back({{type, index}, error});
        core.pending.store(true);
        return {index, std::move(own)};
      }
    }
    // Joins the running read. `settings` goes unused here, and `finish` decides whether the label
    // exists.
    if (!file->finished) return core.reserve(file, path.label, type);
  }
  // A file seen for the first time, or whose earlier load ended and no longer holds the asset.
  file = std::make_shared<FileLoad>();
  file->path = path.without_label();
  file->settings = std::move(settings);
  Claim claim = core.reserve(file, path.label, type);
  core.start(file);
  return claim;
}

// Reserves a slot for a label of a file, or returns the one a live handle already has. If `load`
// gave out a handle for "models/m.glb#Scene0", a claim for Scene0 with the same type gets that
// slot, so filling it serves both. With another type, a new slot takes over the label.
Claim claim_label(ServerCore& core, const std::shared_ptr<FileLoad>& file, const std::string& label,
                  std::uint32_t type) {
  std::lock_guard lock(core.mutex);
  if (!core.types.contains(type)) {
    log::error(kLog, "{}: a sub-asset's type was never registered", file->path.to_string());
    return {};
  }
  if (auto slot = file->by_label.find(label);
      slot != file->by_label.end() && slot->second.type == type) {
    if (auto strong = slot->second.weak.lock()) return {slot->second.slot, std::move(strong)};
  }
  return core.reserve(file, label, type);
}

void register_type(ServerCore& core, TypeOps ops) {
  std::lock_guard lock(core.mutex);
  // The first registration stays, because slots already handed out belong to its tracker.
  if (core.types.contains(ops.type)) return;
  core.frame_types.push_back(ops);
  core.types.emplace(ops.type, std::move(ops));
}

void register_loader(ServerCore& core, const std::vector<std::string>& extensions,
                     std::uint32_t type, ErasedLoader loader) {
  std::lock_guard lock(core.mutex);
  for (const std::string& extension : extensions) core.loaders[extension] = {type, loader};
}

}  // namespace detail

// The core must be owned by a shared_ptr: `start` gives tasks a pointer from `weak_from_this`,
// which would otherwise be empty and end loads as cancelled.
AssetServer::AssetServer(AssetSources sources, std::shared_ptr<TaskPool> io)
    : core_(std::make_shared<detail::ServerCore>(std::move(sources), std::move(io))) {}

// NotLoaded covers ids never given out, assets already freed and assets added to a collection
// directly, as none of them has an entry.
LoadState AssetServer::load_state(UntypedAssetId id) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->infos.find(id);
  return found == core_->infos.end() ? LoadState::NotLoaded : found->second.state;
}

LoadState AssetServer::recursive_dependency_load_state(UntypedAssetId id) const {
  std::lock_guard lock(core_->mutex);
  std::unordered_set<UntypedAssetId> seen;
  return core_->recursive_state(id, seen);
}

std::optional<std::string> AssetServer::load_error(UntypedAssetId id) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->infos.find(id);
  if (found == core_->infos.end() || found->second.state != LoadState::Failed) return std::nullopt;
  return found->second.error;
}

std::optional<std::string> AssetServer::path_of(UntypedAssetId id) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->infos.find(id);
  if (found == core_->infos.end()) return std::nullopt;
  return found->second.path;
}

const AssetSources& AssetServer::sources() const {
  return core_->sources;
}

void AssetServer::update(World& world) const {
  detail::ServerCore& core = *core_;
  if (core.pending.load()) {
    // Collected under the lock and worked through after it, because `finish` locks the same
    // non-recursive mutex and would deadlock.
    std::vector<std::pair<std::shared_ptr<detail::FileLoad>, detail::LoadOutcome>> finished;
    std::vector<detail::ServerCore::ImmediateFailure> failed_now;
    {
      std::lock_guard lock(core.mutex);
      // Moving the outcome out inside the predicate works because `erase_if` asks once per
      // element, and true removes it.
      std::erase_if(core.in_flight, [&](detail::ServerCore::InFlight& load) {
        if (load.ready) {
          finished.emplace_back(load.file, std::move(*load.ready));
        } else if (load.task.is_finished()) {
          detail::LoadOutcome* outcome = load.task.poll();
          finished.emplace_back(load.file, outcome ? std::move(*outcome) : detail::LoadOutcome{});
        } else {
          return false;
        }
        return true;
      });
      failed_now.swap(core.failed_now);
      // Written under the lock, like the store in `start`, so a load queued meanwhile by another
      // thread is not overwritten with false.
      core.pending.store(!core.in_flight.empty());
    }
    for (auto& [file, outcome] : finished) core.finish(world, file, std::move(outcome));
    for (auto& failure : failed_now) {
      core.types.at(failure.id.type).tracker->release(failure.id.slot);
      std::lock_guard lock(core.mutex);
      if (auto info = core.infos.find(failure.id); info != core.infos.end()) {
        info->second.state = LoadState::Failed;
        info->second.error = failure.error;
        world.write_message(
            AssetLoadEnded{failure.id, info->second.path, LoadState::Failed, failure.error});
      }
    }
  }
  // Freeing an asset drops the handles it held (a scene its meshes), so go on until a pass
  // frees nothing; the bound only guards against a cycle of handles.
  for (int pass = 0; pass < 16 && core.free_unused(world); ++pass) {
  }
}

}  // namespace engine::assets
