// "settings.toml" and "login.toml": the exact text written, and the strict reading rules (a
// document is used whole or not at all; missing optional keys take their defaults one by one).

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "engine/log/log.hpp"
#include "engine/text/utf8.hpp"
#include "src/app_dirs/app_dirs.hpp"
#include "src/bin/client/state.hpp"
#include "src/bin/client/toml_text.hpp"

namespace client {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLog = "client::state";

// Both name tables serve writing (`name_of`) and reading (`FieldReader`). A new enumerator needs
// an entry here: without one it is written as "?", which the reader rejects along with the whole
// document.
constexpr std::array<std::pair<std::string_view, ExposureMode>, 4> kExposureModes{{
    {"Normal", ExposureMode::Normal},
    {"Bodycam", ExposureMode::Bodycam},
    {"SN9C201", ExposureMode::SN9C201},
    {"Off", ExposureMode::Off},
}};
constexpr std::array<std::pair<std::string_view, CollisionSoundsMode>, 3> kCollisionSoundsModes{{
    {"Enabled", CollisionSoundsMode::Enabled},
    {"Disabled", CollisionSoundsMode::Disabled},
    {"Auto", CollisionSoundsMode::Auto},
}};

template <class E, size_t N>
std::string_view name_of(const std::array<std::pair<std::string_view, E>, N>& names, E value) {
  for (const auto& [name, variant] : names)
    if (variant == value) return name;
  return "?";
}

// Reads the fields of one document, keeping the first error; later reads are skipped then.
class FieldReader {
 public:
  // Keeps a reference, so the table must outlive the reader.
  explicit FieldReader(const toml::table& table) : table_(table) {}

  const std::optional<std::string>& error() const { return error_; }

  // A missing optional key leaves `out` untouched, which is how the defaults already in the record
  // survive. Whole numbers are accepted too, so `fov = 70` reads as 70.0.
  void read(std::string_view key, float& out, bool required = false) {
    const toml::node* node = find(key, required);
    if (node == nullptr) return;
    if (auto value = node->as_floating_point())
      out = static_cast<float>(value->get());
    else if (auto whole = node->as_integer())
      out = static_cast<float>(whole->get());
    else
      fail(key, "expected a float");
  }

  void read(std::string_view key, bool& out, bool required = false) {
    const toml::node* node = find(key, required);
    if (node == nullptr) return;
    if (auto value = node->as_boolean())
      out = value->get();
    else
      fail(key, "expected a boolean");
  }

  void read(std::string_view key, std::uint16_t& out) {
    const toml::node* node = find(key, false);
    if (node == nullptr) return;
    auto value = node->as_integer();
    // The null test must come first, as it guards the two range tests. The range is checked on the
    // 64-bit value because the cast would wrap: 65536 would become 0.
    if (value == nullptr || value->get() < 0 || value->get() > 65535)
      fail(key, "expected an integer from 0 to 65535");
    else
      out = static_cast<std::uint16_t>(value->get());
  }

  // Strings have no optional form here: a missing key is an error, while an empty string is
  // accepted.
  void read(std::string_view key, std::string& out) {
    const toml::node* node = find(key, true);
    if (node == nullptr) return;
    if (auto value = node->as_string())
      out = value->get();
    else
      fail(key, "expected a string");
  }

  template <class E, size_t N>
  void read(std::string_view key, E& out,
            const std::array<std::pair<std::string_view, E>, N>& names) {
    const toml::node* node = find(key, false);
    if (node == nullptr) return;
    auto value = node->as_string();
    if (value != nullptr) {
      // Names must match exactly, including case: "auto" is not "Auto".
      for (const auto& [name, variant] : names) {
        if (name == value->get()) {
          out = variant;
          return;
        }
      }
    }
    // Reached for a value of another type as well as for an unknown name. For the collision sounds
    // the message ends in `expected one of "Enabled", "Disabled", "Auto"`.
    std::string expected;
    for (const auto& [name, variant] : names)
      expected += fmt::format("{}\"{}\"", expected.empty() ? "" : ", ", name);
    fail(key, "expected one of " + expected);
  }

 private:
  const toml::node* find(std::string_view key, bool required) {
    // Once an error is kept, each later read gets null here and returns before it can call `fail`,
    // so the first error is never overwritten. Null therefore means absent or skipped, and the
    // readers treat both alike.
    if (error_) return nullptr;
    const toml::node* node = table_.get(key);
    if (node == nullptr && required) error_ = fmt::format("missing key `{}`", key);
    return node;
  }

  void fail(std::string_view key, std::string_view what) {
    error_ = fmt::format("invalid value for key `{}`: {}", key, what);
  }

  const toml::table& table_;
  std::optional<std::string> error_;
};

std::expected<toml::table, std::string> parse_document(std::string_view text) {
  // The parser reports bad syntax by throwing; it is turned into an error value here, with its
  // position, so that the loaders can log it and fall back.
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(fmt::format("{} (line {}, column {})", error.description(),
                                       error.source().begin.line, error.source().begin.column));
  }
}

// The whole file, or nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_text_file(const fs::path& path) {
  // A file that cannot be opened gives the same empty result as one that is not UTF-8; the loaders
  // treat both as having no file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives; that is not a failure, so the read
    // is tried again.
    if (count < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative count an error; both leave through here, so the
    // descriptor is closed once on either path.
    if (count <= 0) {
      ::close(fd);
      // UTF-8 is checked on the whole text and not on each block, because a character of several
      // bytes may be split across two reads of 4096.
      if (count < 0 || !engine::text::is_valid_utf8(text)) return std::nullopt;
      return text;
    }
    text.append(buffer, static_cast<size_t>(count));
  }
}

// One setting as text, shared by the file writer and the debug text, which differ only in whether
// they heed `quoted`.
struct SettingsField {
  std::string_view key;
  std::string value;    // enumerations as their bare variant name
  bool quoted = false;  // a string in TOML
};

// Every field in declaration order.
std::vector<SettingsField> settings_fields(const GameSettings& s) {
  using toml_text::format_float;
  auto text = [](bool value) { return std::string(value ? "true" : "false"); };
  // The order here is the order of the keys in the file and in the debug text.
  // `settings_from_toml` has its own list of keys, so a new setting must be added in both places
  // under the same key.
  return {
      {"fov", format_float(s.fov)},
      {"vsync", text(s.vsync)},
      {"audio_volume", format_float(s.audio_volume)},
      {"render_distance", format_float(s.render_distance)},
      {"collision_sounds_mode", std::string(variant_name(s.collision_sounds_mode)), true},
      {"collision_fps_threshold", format_float(s.collision_fps_threshold)},
      {"shadows_enabled", text(s.shadows_enabled)},
      {"volumetric_lighting", text(s.volumetric_lighting)},
      {"shadow_distance", format_float(s.shadow_distance)},
      {"exposure_mode", std::string(variant_name(s.exposure_mode)), true},
      {"anisotropic_filtering", std::to_string(s.anisotropic_filtering)},
      {"discord_rpc_enabled", text(s.discord_rpc_enabled)},
  };
}

}  // namespace

std::string_view variant_name(ExposureMode mode) {
  return name_of(kExposureModes, mode);
}
std::string_view variant_name(CollisionSoundsMode mode) {
  return name_of(kCollisionSoundsModes, mode);
}

std::string settings_to_toml(const GameSettings& settings) {
  std::string text;
  // Only enumeration names are quoted, giving `exposure_mode = "Normal"` beside `vsync = true`.
  // The result of `basic_string` is used unchecked because those names are plain ASCII.
  for (const auto& [key, value, quoted] : settings_fields(settings))
    text += fmt::format("{} = {}\n", key, quoted ? *toml_text::basic_string(value) : value);
  return text;
}

std::string debug_text(const GameSettings& settings) {
  std::string text = "GameSettings {";
  // The first field follows the brace after a space and the later ones follow a comma, so no
  // separator is left over at the end.
  const char* separator = " ";
  for (const auto& [key, value, quoted] : settings_fields(settings)) {
    text += fmt::format("{}{}: {}", separator, key, value);
    separator = ", ";
  }
  return text + " }";
}

std::expected<GameSettings, std::string> settings_from_toml(std::string_view text) {
  auto table = parse_document(text);
  if (!table) return std::unexpected(table.error());
  // Starts with every default in place; the reads below replace only what the document holds.
  GameSettings s;
  FieldReader reader(*table);
  // `fov` and `vsync` are the two required keys: a document without either is rejected, even if
  // all its other values are good. Keys not named here are ignored.
  reader.read("fov", s.fov, true);
  reader.read("vsync", s.vsync, true);
  reader.read("audio_volume", s.audio_volume);
  reader.read("render_distance", s.render_distance);
  reader.read("collision_sounds_mode", s.collision_sounds_mode, kCollisionSoundsModes);
  reader.read("collision_fps_threshold", s.collision_fps_threshold);
  reader.read("shadows_enabled", s.shadows_enabled);
  reader.read("volumetric_lighting", s.volumetric_lighting);
  reader.read("shadow_distance", s.shadow_distance);
  reader.read("exposure_mode", s.exposure_mode, kExposureModes);
  reader.read("anisotropic_filtering", s.anisotropic_filtering);
  reader.read("discord_rpc_enabled", s.discord_rpc_enabled);
  // One check after all the reads is enough, since the reader keeps its first error. The partly
  // filled record is dropped.
  if (reader.error()) return std::unexpected(*reader.error());
  return s;
}

std::expected<std::string, std::string> login_data_to_toml(const LoginData& login) {
  auto username = toml_text::basic_string(login.username);
  auto server_address = toml_text::basic_string(login.server_address);
  // Both texts must convert before anything is built, so a bad name never yields a document
  // holding the address alone.
  if (!username || !server_address) return std::unexpected("text is not valid UTF-8");
  return fmt::format("username = {}\nserver_address = {}\n", *username, *server_address);
}

std::expected<LoginData, std::string> login_data_from_toml(std::string_view text) {
  auto table = parse_document(text);
  if (!table) return std::unexpected(table.error());
  LoginData login;
  FieldReader reader(*table);
  // Both keys are required, so a login is never made of one saved value and one default.
  reader.read("username", login.username);
  reader.read("server_address", login.server_address);
  if (reader.error()) return std::unexpected(*reader.error());
  return login;
}

// Each way out but the last returns the plain defaults. A single bad value, such as
// `anisotropic_filtering = -1`, therefore sets aside the whole file for this run, though the file
// itself is not changed.
GameSettings load_settings() {
  auto path = quarvel::app_dirs::settings_file_path();
  if (!path) {
    engine::log::warn(kLog, "Could not determine home directory, using default settings");
    return {};
  }
  auto text = read_text_file(*path);
  if (!text) {
    engine::log::info(kLog, "No settings file found, using defaults");
    return {};
  }
  auto settings = settings_from_toml(*text);
  if (!settings) {
    engine::log::warn(kLog, "Failed to parse settings file: {}, using defaults", settings.error());
    return {};
  }
  engine::log::info(kLog, "Loaded settings from {}", path->string());
  return *settings;
}

void save_settings(const GameSettings& settings) {
  auto path = quarvel::app_dirs::settings_file_path();
  if (!path) {
    engine::log::warn(kLog, "Could not determine config directory, settings not saved");
    return;
  }
  // The text is complete before the write starts; a failed write is logged and not passed on, so
  // the caller cannot tell that the settings were not kept.
  if (auto written = quarvel::app_dirs::write_confined(*path, settings_to_toml(settings));
      !written) {
    engine::log::warn(kLog, "Failed to write settings file: {}", written.error().message());
    return;
  }
  engine::log::info(kLog, "Saved settings to {}", path->string());
}

// Follows the same steps as `load_settings`, but the defaults come from `default_login_data`,
// because an empty `LoginData` would have neither a name nor an address.
LoginData load_login_data() {
  auto dir = quarvel::app_dirs::app_config_dir();
  if (!dir) {
    engine::log::warn(kLog, "Could not determine config directory, using default login data");
    return default_login_data();
  }
  fs::path path = *dir / "login.toml";
  auto text = read_text_file(path);
  if (!text) {
    engine::log::info(kLog, "No login data file found, using defaults");
    return default_login_data();
  }
  auto login = login_data_from_toml(*text);
  if (!login) {
    engine::log::warn(kLog, "Failed to parse login data file: {}, using defaults", login.error());
    return default_login_data();
  }
  engine::log::info(kLog, "Loaded login data from {}", path.string());
  // Returned as read: an empty saved name stays empty and is not replaced by the default player
  // name.
  return *login;
}

void save_login_data(const LoginData& login) {
  auto dir = quarvel::app_dirs::app_config_dir();
  if (!dir) {
    engine::log::warn(kLog, "Could not determine config directory, login data not saved");
    return;
  }
  fs::path path = *dir / "login.toml";
  // Converted before the file is touched, so a login that is not valid UTF-8 leaves the earlier
  // file in place.
  auto text = login_data_to_toml(login);
  if (!text) {
    engine::log::warn(kLog, "Failed to serialize login data: {}", text.error());
    return;
  }
  if (auto written = quarvel::app_dirs::write_confined(path, *text); !written) {
    engine::log::warn(kLog, "Failed to write login data file: {}", written.error().message());
    return;
  }
  engine::log::info(kLog, "Saved login data to {}", path.string());
}

}  // namespace client
