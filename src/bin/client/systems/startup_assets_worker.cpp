// The startup download worker: runs on its own thread and shares only the status record.
#include <fmt/format.h>

#include <utility>

#include "engine/log/log.hpp"
#include "engine/text/utf8.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/app_dirs/staged_file.hpp"
#include "src/bin/client/systems/startup_assets.hpp"
#include "src/bin/client/systems/startup_download_etags.hpp"
#include "src/bin/client/systems/startup_download_packs.hpp"
#include "src/bin/client/systems/startup_download_tools.hpp"

namespace client::systems {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLog = "client::systems::startup_assets";

// Holds the lock only for the assignments that `change` makes.
template <class Change>
void publish(const StartupStatusHandle& shared, Change&& change) {
  std::lock_guard lock(shared->mutex);
  change(shared->value);
}

// Sets the flag and the text under one lock, so no snapshot shows a finished run with an older
// text. The counts stay as they were.
void finish_with_error(const StartupStatusHandle& shared, const char* text) {
  publish(shared, [&](StartupDownloadStatus& s) {
    s.finished = true;
    s.status = text;
  });
}

// Said once, where the download ends without a list: the sounds and textures that later fail
// to load are missing for this reason, and are logged one by one at debug level only.
void say_assets_missing(const std::string& why) {
  engine::log::warn(kLog,
                    "Startup assets are missing: {}. Only what earlier starts left in the cache "
                    "can be used; the rest (sounds, textures) is left out",
                    why);
}

// The comparison is case-sensitive: "a.zip" is unpacked, while "a.ZIP" is stored as a plain file.
bool is_pack(std::string_view name) {
  return name.ends_with(".zip");
}

// One run of the download: run() goes through the list, process() decides whether an entry needs
// fetching and download() fetches and stores it. The tag and pack records and the counter belong
// to the worker's thread and need no lock; other threads see progress only through publish().
class Worker {
 public:
  Worker(StartupStatusHandle shared, const StartupDownloadConfig& config, std::stop_token stop)
      : shared_(std::move(shared)),
        config_(config),
        cache_dir_(config.cache_dir),
        stop_(std::move(stop)) {}

  // Each return comes after a publish that sets `finished`. setup_startup_assets relies on this:
  // until the flag is set, it keeps following this record.
  void run() {
    if (auto created = quarvel::app_dirs::ensure_dir(cache_dir_); !created) {
      engine::log::error(kLog, "Error creating cache directory {}: {}", cache_dir_.string(),
                         created.error().message());
      finish_with_error(shared_, "Error creating cache directory");
      return;
    }
    // Loaded before the first entry, since process() compares against both: the tags tell whether
    // the host's pack changed, the file lists whether its files are still here.
    store_ = read_etag_store(cache_dir_);
    packs_ = read_pack_contents(cache_dir_);

    const std::string list_url = startup_entry_url(config_.asset_host, "startup.txt");
    auto list = fetch_url(list_url, stoppable(config_.list_request));
    if (!list) {
      // A stop also makes the fetch fail, and is no reason to warn about missing assets; the
      // record is still finished below.
      if (!stop_.stop_requested())
        say_assets_missing(
            fmt::format("the asset list {} could not be fetched: {}", list_url, list.error()));
      finish_with_error(shared_, "Error fetching asset list");
      return;
    }
    const std::string& text = list->body;
    if (!engine::text::is_valid_utf8(text)) {
      say_assets_missing(fmt::format("the asset list {} is not UTF-8 text", list_url));
      finish_with_error(shared_, "Error parsing asset list");
      return;
    }
    const std::vector<std::string> entries = parse_startup_list(text);
    publish(shared_, [&](StartupDownloadStatus& s) {
      s.total = entries.size();
      s.status = fmt::format("Found {} assets to check", entries.size());
    });

    for (const std::string& name : entries) {
      // The app is ending: the files in hand are kept, nothing is half written.
      if (stop_.stop_requested()) break;
      // Counts entries that are in the cache, whether fetched now or found there. A failed entry
      // does not end the loop: with 9 entries and 2 failures the final status is "Ready (7/9
      // assets)".
      if (process(name)) ++completed_;
      publish(shared_, [&](StartupDownloadStatus& s) { s.completed = completed_; });
    }

    // Also reached after a stop, so packs unpacked before it are remembered and need not be
    // fetched again for lack of a record.
    if (store_dirty_) {
      // Without these records every later run downloads the packs again; say so.
      if (auto saved = write_etag_store(cache_dir_, store_); !saved)
        engine::log::warn(kLog, "Failed to save the packs' ETags in {}: {}", cache_dir_.string(),
                          saved.error().message());
      if (auto saved = write_pack_contents(cache_dir_, packs_); !saved)
        engine::log::warn(kLog, "Failed to save the packs' file lists in {}: {}",
                          cache_dir_.string(), saved.error().message());
    }
    // Tested after the records are saved. A stop that arrives during the last entry also ends
    // here, with "Stopped" instead of "Ready".
    if (stop_.stop_requested()) {
      engine::log::info(kLog, "Startup download stopped: the client is closing");
      finish_with_error(shared_, "Stopped");
      return;
    }

    publish(shared_, [&](StartupDownloadStatus& s) {
      s.finished = true;
      s.completed = completed_;
      s.status = fmt::format("Ready ({}/{} assets)", completed_, entries.size());
    });
    engine::log::info(kLog, "Startup assets complete: {}/{} downloaded", completed_,
                      entries.size());
  }

 private:
  // Whether the entry is in the cache, as it should be, once this returns.
  bool process(const std::string& name) {
    publish(shared_,
            [&](StartupDownloadStatus& s) { s.status = fmt::format("Checking: {}", name); });
    const std::string url = startup_entry_url(config_.asset_host, name);
    // The name comes from the downloaded list, so it has to pass this check before it is used as a
    // path; a refused entry is skipped and not counted.
    const auto destination = confined_destination(cache_dir_, name);
    if (!destination) {
      engine::log::warn(kLog, "Skipping startup asset with unsafe name: {}", name);
      return false;
    }

    if (!is_pack(name)) {
      std::error_code error;
      // For a plain file, being there is enough and no request is made. With the error_code
      // overload a failed check does not throw but counts as absent, which leads to a download.
      if (fs::exists(*destination, error)) {
        engine::log::info(kLog, "Startup asset already cached: {}", name);
        return true;
      }
    } else if (const auto stored = store_.find(name); stored != store_.end()) {
      // Only a pack with a stored tag gets here; one without goes straight to the download. A
      // failed check, a changed tag or missing files all lead there too.
      const auto unchanged = check_etag(url, stored->second, stoppable(config_.check_request));
      if (!unchanged) {
        engine::log::warn(kLog, "Failed to check ETag for {}: {}", name, unchanged.error());
      } else if (!*unchanged) {
        engine::log::info(kLog, "Startup asset changed (ETag mismatch): {}", name);
      } else if (const auto known = packs_.find(name);
                 known != packs_.end() && pack_files_present(cache_dir_, known->second)) {
        // A matching tag alone is not enough, as files may have been deleted from the cache since
        // the pack was unpacked.
        engine::log::info(kLog, "Startup asset unchanged (ETag match): {}", name);
        return true;
      } else {
        engine::log::info(kLog, "Startup asset needs re-extraction (files missing): {}", name);
      }
    }
    return download(name, url, *destination);
  }

  bool download(const std::string& name, const std::string& url, const fs::path& destination) {
    publish(shared_,
            [&](StartupDownloadStatus& s) { s.status = fmt::format("Downloading: {}", name); });
    engine::log::info(kLog, "Downloading startup asset: {}", name);
    auto fetched = fetch_url(url, stoppable(config_.entry_request));
    // Tested before the result, so a transfer cut short by the stop is not logged as a failure and
    // a body that did arrive is no longer written.
    if (stop_.stop_requested()) return false;
    if (!fetched) {
      engine::log::warn(kLog, "Failed to download {}: {}", name, fetched.error());
      return false;
    }

    if (is_pack(name)) {
      // Gets the stop token as well, so unpacking can end early; that counts as a failure and
      // drops the pack's records below.
      auto extracted = extract_zip(fetched->body, cache_dir_, config_.zip_limits, stop_);
      if (!extracted) {
        if (!stop_.stop_requested())
          engine::log::warn(kLog, "Failed to extract {}: {}", name, extracted.error());
        // Forgetting the tag makes the next run download the pack again.
        if (store_.erase(name) > 0) store_dirty_ = true;
        // The file list goes with the tag, as a broken extraction may have left only some of the
        // files. erase returns how many it removed, so the records are marked for saving only if
        // there was something to forget.
        if (packs_.erase(name) > 0) store_dirty_ = true;
        return false;
      }
      engine::log::info(kLog, "Extracted ZIP: {}", name);
      // Replaces the whole list, so files that only an older pack held are no longer looked for.
      packs_[name] = std::move(*extracted);
      store_dirty_ = true;
      // A reply without a tag leaves store_ untouched. A pack that has never had a tag therefore
      // has nothing to compare and is downloaded on each run.
      if (fetched->tag) {
        store_[name] = std::move(*fetched->tag);
        store_dirty_ = true;
      }
      return true;
    }

    std::error_code ignored;
    // An entry's name may contain folders. The error is not looked at here, as the save below
    // reports its own.
    fs::create_directories(destination.parent_path(), ignored);
    if (auto saved = quarvel::app_dirs::replace_file(destination, fetched->body); !saved) {
      engine::log::warn(kLog, "Failed to save {}: {}", name, saved.error().message());
      return false;
    }
    engine::log::info(kLog, "Saved: {}", name);
    return true;
  }

  // The request's options with the worker's stop token, so a transfer ends when the app does.
  engine::http::Options stoppable(engine::http::Options options) const {
    // Works on a copy, so the shared configuration keeps its own options.
    options.stop = stop_;
    return options;
  }

  StartupStatusHandle shared_;
  // A reference, so the configuration must outlive the worker; the path is copied.
  const StartupDownloadConfig& config_;
  fs::path cache_dir_;
  std::stop_token stop_;
  EtagStore store_;
  PackContents packs_;
  // Covers both record files: a change to either has both written at the end of the run.
  bool store_dirty_ = false;
  std::size_t completed_ = 0;
};

}  // namespace

// Blocks until the run is over, so `config` need only live as long as this call.
void run_startup_download(StartupStatusHandle status, const StartupDownloadConfig& config,
                          std::stop_token stop) {
  Worker(std::move(status), config, std::move(stop)).run();
}

}  // namespace client::systems
