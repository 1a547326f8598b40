/*
 * Turns scenario text into typed steps, stopping at the first line that does not parse.
 * parse_scenario cuts the text into lines, split_words cuts a line into words, and parse_step
 * wraps the words after the time and command name in an Args, which parse_command and its helpers
 * query to fill one Command. The helpers do not stop on a bad value: Args keeps the first error
 * and hands back a fallback, so parse_step must look at the error before it uses the command. Args
 * also remembers which keys were asked for, so the check for unknown keys has to follow the
 * command's parsing. Line numbers are added by parse_scenario and the path by load_scenario.
 */
#include "tests/support/test_server/scenario.hpp"

#include "src/protocol/debug_format.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

namespace test::scenario {
namespace {

namespace protocol = quarvel::protocol;

// The words of one line: blanks separate them, double quotes keep blanks inside one.
std::expected<std::vector<std::string>, std::string> split_words(std::string_view line) {
  // Walks the characters once, with the two flags as its state. The quotes themselves are dropped
  // and may open in the middle of a word, so text="good day" becomes the single word text=good
  // day. There is no escape, so a word cannot contain a double quote.
  std::vector<std::string> words;
  std::string word;
  // Kept apart from whether `word` is empty, so that "" still yields a word, an empty one.
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        // in_word stays true after the closing quote, so characters that follow directly join the
        // same word: "a b"c gives a bc.
        quoted = false;
      } else {
        word.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      // A carriage return counts as a blank in the next test, which lets files with CRLF line ends
      // parse like the others.
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // The exchange hands the finished word over and leaves `word` empty for the next one. Runs
      // of blanks add nothing because in_word is false after the first.
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (quoted) return std::unexpected("unclosed quote");
  // A word that reaches the end of the line has no blank after it to push it.
  if (in_word) words.push_back(std::move(word));
  return words;
}

// Accepts a number only if it fills the whole text: 1.5 passes, while 1.5s stops at the s and
// fails, as does empty text.
std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads "inf" and "nan" as valid doubles, so the finite check is what keeps them out
  // of positions, times and periods.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A minus sign, a fraction or a value above the 64-bit range gives nullopt, since from_chars takes
// no sign for unsigned types and reports overflow as an error.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads exactly `count` numbers separated by single commas, without blanks. For "1,2,3" the loop
// takes 1, then 2, then finds no comma and takes the rest, 3.
std::optional<std::vector<float>> parse_floats(std::string_view text, std::size_t count) {
  std::vector<float> values;
  while (true) {
    std::size_t comma = text.find(',');
    // With no comma left, substr(0, npos) is all of the remaining text. A trailing comma leaves an
    // empty piece, which fails as a number, so "1,2," is refused.
    auto number = parse_number(text.substr(0, comma));
    if (!number) return std::nullopt;
    values.push_back(static_cast<float>(*number));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

// The arguments of one step; each getter records what is wrong, the first error wins.
class Args {
 public:
  // `first` is how many leading words to skip. The split is at the first equals sign, so a value
  // may hold more of them: url=a?b=c gives key url and value a?b=c. A key given twice keeps its
  // last value.
  Args(std::vector<std::string> words, std::size_t first) {
    for (std::size_t i = first; i < words.size(); ++i) {
      std::size_t equals = words[i].find('=');
      if (equals == std::string::npos) {
        positional_.push_back(words[i]);
      } else {
        values_[words[i].substr(0, equals)] = words[i].substr(equals + 1);
      }
    }
  }

  const std::vector<std::string>& positional() const { return positional_; }
  const std::optional<std::string>& error() const { return error_; }
  void fail(std::string message) {
    // Later errors are often results of the first one, such as the complaint about an empty value
    // after a missing key, so they are dropped.
    if (!error_) error_ = std::move(message);
  }

  // Does not mark the key as used; a caller that tests with this must still read the value through
  // a getter, or the key is reported as unknown.
  bool has(const std::string& key) const { return values_.contains(key); }
  std::optional<std::string> text(const std::string& key) {
    // The other value getters all go through this method, so this one insert is enough to record
    // each key that a command understands.
    used_.insert(key);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  // Returns an empty string once the missing key is recorded, so callers can go on; the step is
  // rejected later by parse_step.
  std::string required_text(const std::string& key) {
    auto value = text(key);
    if (!value) fail("missing " + key + "=");
    return value.value_or("");
  }
  std::optional<double> number(const std::string& key) {
    auto value = text(key);
    if (!value) return std::nullopt;
    auto number = parse_number(*value);
    if (!number) fail(key + "= is not a number: " + *value);
    return number;
  }
  // The fallback is also returned for a malformed number, but then number() has already recorded
  // the error.
  float number_or(const std::string& key, float fallback) {
    return static_cast<float>(number(key).value_or(fallback));
  }
  std::optional<std::uint64_t> whole(const std::string& key) {
    auto value = text(key);
    if (!value) return std::nullopt;
    auto number = parse_unsigned(*value);
    if (!number) fail(key + "= is not a whole number: " + *value);
    return number;
  }
  std::uint64_t required_whole(const std::string& key) {
    // whole() treats a missing key as fine, so the absence is recorded separately. The 0 returned
    // after either error is a filler for a step that gets rejected.
    if (!has(key)) fail("missing " + key + "=");
    return whole(key).value_or(0);
  }
  bool flag_or(const std::string& key, bool fallback) {
    auto value = text(key);
    if (!value) return fallback;
    if (*value == "true") return true;
    if (*value == "false") return false;
    fail(key + "= is neither true nor false: " + *value);
    return fallback;
  }
  std::optional<Vec3> vec3(const std::string& key) {
    auto value = text(key);
    if (!value) return std::nullopt;
    auto floats = parse_floats(*value, 3);
    if (!floats) {
      fail(key + "= is not three numbers x,y,z: " + *value);
      return std::nullopt;
    }
    return Vec3{(*floats)[0], (*floats)[1], (*floats)[2]};
  }
  Vec3 vec3_or(const std::string& key, Vec3 fallback) { return vec3(key).value_or(fallback); }
  std::array<float, 3> color_or(const std::string& key, std::array<float, 3> fallback) {
    auto value = vec3(key);
    return value ? std::array<float, 3>{value->x, value->y, value->z} : fallback;
  }
  std::optional<protocol::Quat> quat(const std::string& key) {
    auto value = text(key);
    if (!value) return std::nullopt;
    auto floats = parse_floats(*value, 4);
    if (!floats) {
      fail(key + "= is not four numbers x,y,z,w: " + *value);
      return std::nullopt;
    }
    // The text order x, y, z, w is also the order in which the fields are filled.
    return protocol::Quat{(*floats)[0], (*floats)[1], (*floats)[2], (*floats)[3]};
  }
  // A rotation given as a quaternion (`rot=`) or as the direction its -Z axis points (`dir=`).
  protocol::Quat rotation() {
    // `dir=` takes precedence. When both keys are given, `rot=` is not asked for and the step
    // fails with it as an unknown key.
    if (auto direction = vec3("dir")) {
      glm::vec3 forward = glm::normalize(glm::vec3(direction->x, direction->y, direction->z));
      // The up vector must not be parallel to the direction, or the look-at has no sideways axis.
      // For dir=0,-1,0 the absolute y is 1, above 0.999, so Z serves as up instead of Y.
      glm::vec3 up = std::abs(forward.y) > 0.999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
      glm::quat q = glm::quatLookAtRH(forward, up);
      // Copied by component name because glm's own quaternion constructor takes w first by
      // default.
      return {q.x, q.y, q.z, q.w};
    }
    return quat("rot").value_or(protocol::Quat{});
  }
  PlayerRef player(const std::string& key) {
    auto value = text(key);
    if (!value) {
      // An empty PlayerRef means the joining player, so a missing key has to be recorded as an
      // error; the return value alone would read as `self`.
      fail("missing " + key + "=");
      return std::nullopt;
    }
    return player_ref(*value, key);
  }
  // Takes the text itself, not a key, so that parse_pings can use it on the part of a word before
  // the colon. `what` only names the source in the error.
  PlayerRef player_ref(const std::string& value, const std::string& what) {
    if (value == "self") return std::nullopt;
    auto number = parse_unsigned(value);
    if (!number) fail(what + " is neither a player id nor self: " + value);
    return PlayerId{number.value_or(0)};
  }

  // Every key that no getter asked for.
  std::vector<std::string> unused() const {
    // Meaningful only after the command has been parsed, because used_ fills up as the getters
    // run.
    std::vector<std::string> keys;
    for (const auto& [key, value] : values_)
      if (!used_.contains(key)) keys.push_back(key);
    return keys;
  }

 private:
  // Sorted by key, so when several keys are unknown the alphabetically first one is the one
  // reported.
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
  // Holds each key asked for, whether or not the line gave it.
  std::set<std::string> used_;
  std::optional<std::string> error_;
};

std::optional<protocol::SurfaceMaterial> surface_named(std::string_view name) {
  // Tries each enumerator and compares its debug text, so the accepted names follow the protocol
  // enum without a table here. The cast relies on the values running from 0 without gaps.
  for (std::uint32_t i = 0; i < variant_count(protocol::SurfaceMaterial{}); ++i) {
    auto material = static_cast<protocol::SurfaceMaterial>(i);
    if (protocol::debug_text(material) == name) return material;
  }
  return std::nullopt;
}

// Size keys are read only in the branch of the shape they belong to, so half= on a cylinder stays
// unused and parse_step rejects the line.
Command parse_piece(Args& args) {
  protocol::StaticGeometryDef def;
  def.name = args.text("name").value_or("Piece");
  std::string shape = args.required_text("shape");
  if (shape == "plane") {
    def.shape.value = protocol::GeometryShape::GroundPlane{args.number_or("height", 0)};
  } else if (shape == "box") {
    def.shape.value = protocol::GeometryShape::Box{args.vec3_or("half", {0.5f, 0.5f, 0.5f})};
  } else if (shape == "cylinder") {
    def.shape.value = protocol::GeometryShape::Cylinder{args.number_or("radius", 0.5f),
                                                        args.number_or("height", 1)};
  } else if (!shape.empty()) {
    args.fail("unknown shape: " + shape);
  }
  def.position = args.vec3_or("pos", {});
  def.rotation = args.quat("rot").value_or(protocol::Quat{});
  def.color = args.color_or("color", {0.7f, 0.7f, 0.7f});
  def.roughness = args.number_or("roughness", 0.8f);
  def.metallic = args.number_or("metallic", 0.0f);
  if (auto surface = args.text("surface")) {
    auto material = surface_named(*surface);
    if (!material) args.fail("unknown surface: " + *surface);
    // The material here is a filler for after an error. Without `surface=` the definition keeps
    // its own default.
    def.surface_material = material.value_or(protocol::SurfaceMaterial::Concrete);
  }
  return Piece{std::move(def)};
}

Command parse_light(Args& args) {
  std::string kind = args.required_text("kind");
  std::string name = args.text("name").value_or("Light");
  // Colour and shadows are read before the kind is chosen because each kind has them. The other
  // keys are read per kind, so inner= on a point light is refused as unknown.
  auto color = args.color_or("color", {1.0f, 1.0f, 1.0f});
  bool shadows = args.flag_or("shadows", false);
  protocol::LightDef def{};
  if (kind == "point") {
    def.value = protocol::LightDef::Point{name,
                                          args.vec3_or("pos", {}),
                                          color,
                                          args.number_or("intensity", 100'000.0f),
                                          args.number_or("radius", 0.0f),
                                          args.number_or("range", 20.0f),
                                          shadows};
  } else if (kind == "spot") {
    protocol::LightDef::Spot spot;
    spot.name = name;
    spot.position = args.vec3_or("pos", {});
    spot.rotation = args.rotation();
    spot.color = color;
    spot.intensity = args.number_or("intensity", 100'000.0f);
    spot.radius = args.number_or("radius", 0.0f);
    spot.range = args.number_or("range", 20.0f);
    spot.inner_angle = args.number_or("inner", 0.3f);
    spot.outer_angle = args.number_or("outer", 0.6f);
    spot.shadows_enabled = shadows;
    def.value = spot;
  } else if (kind == "directional") {
    protocol::LightDef::Directional sun;
    sun.name = name;
    sun.rotation = args.rotation();
    sun.color = color;
    sun.illuminance = args.number_or("illuminance", 10'000.0f);
    sun.shadows_enabled = shadows;
    def.value = sun;
  } else if (!kind.empty()) {
    args.fail("unknown light kind: " + kind);
  }
  return Light{std::move(def)};
}

// Serves both `object` and `spawn`, which take the same keys and differ only in `announce`.
Command parse_object(Args& args, bool announce) {
  protocol::WorldObjectState state;
  state.id = WorldObjectId{static_cast<std::uint32_t>(args.required_whole("id"))};
  std::string kind = args.required_text("kind");
  if (kind == "router") {
    state.object_type.value = protocol::WorldObjectType::Fritzbox{};
  } else if (kind == "box") {
    state.object_type.value = protocol::WorldObjectType::DynamicBox{};
  } else if (kind == "fog") {
    state.object_type.value = protocol::WorldObjectType::FogMachine{};
  } else if (kind == "poster") {
    state.object_type.value = protocol::WorldObjectType::Poster{args.text("url").value_or("")};
  } else if (kind == "custom") {
    // `asset=` is required for this kind alone; on the others it is an unknown key.
    state.object_type.value = protocol::WorldObjectType::Custom{
        quarvel::protocol::AssetId{static_cast<std::uint32_t>(args.required_whole("asset"))}};
  } else if (!kind.empty()) {
    args.fail("unknown object kind: " + kind);
  }
  state.position = args.vec3_or("pos", {});
  state.rotation = args.quat("rot").value_or(protocol::Quat{});
  state.scale = args.number_or("scale", 1.0f);
  state.frozen = args.flag_or("frozen", false);
  return Object{std::move(state), announce};
}

Command parse_cigarette(Args& args) {
  using Action = protocol::CigaretteAction;
  const std::string action = args.required_text("action");
  Cigarette cigarette{args.player("player"), {}};
  if (action == "toke") {
    cigarette.action = {Action::StartToking{}};
  } else if (action == "exhale") {
    cigarette.action = {Action::StartExhaling{args.number_or("toke", 0)}};
  } else if (action == "stop") {
    cigarette.action = {Action::StopExhaling{}};
  } else if (action == "flick") {
    cigarette.action = {Action::FlickAsh{}};
  } else {
    // A missing `action=` also lands here, but its "missing" error was recorded first and is the
    // one shown.
    args.fail("action= is not toke, exhale, stop or flick: " + action);
  }
  return cigarette;
}

Command parse_delta(Args& args) {
  std::optional<std::uint64_t> tick = args.whole("tick");
  // The presence of `object=` decides which delta is built. The player keys are then not read, so
  // object=5 yaw=1 is refused.
  if (args.has("object")) {
    protocol::WorldObjectDelta delta;
    delta.id = WorldObjectId{static_cast<std::uint32_t>(args.required_whole("object"))};
    // These fields stay empty when their key is absent, so the delta holds only what the line
    // names. A player delta, by contrast, is filled completely, with zeros for what is left out.
    delta.position = args.vec3("pos");
    delta.rotation = args.quat("rot");
    if (auto scale = args.number("scale")) delta.scale = static_cast<float>(*scale);
    // The test matters: flag_or alone would turn an absent key into an explicit false.
    if (args.has("frozen")) delta.frozen = args.flag_or("frozen", false);
    return ObjectDelta{tick, std::move(delta)};
  }
  PlayerDelta delta;
  delta.tick = tick;
  delta.player = args.player("player");
  delta.position = args.vec3_or("pos", {});
  delta.yaw = args.number_or("yaw", 0);
  delta.pitch = args.number_or("pitch", 0);
  const std::uint64_t weapon = args.whole("weapon").value_or(0);
  // Checked on the full 64-bit value before the cast. fail() does not stop the function, so the
  // cast still runs, but parse_step discards the result.
  if (weapon > 3) args.fail("weapon= is not 0 to 3");
  delta.weapon = static_cast<protocol::EquippedWeapon>(weapon);
  delta.urinating = args.flag_or("urinating", false);
  return delta;
}

Command parse_pings(Args& args) {
  Pings pings;
  // The words without an equals sign are the list, so `pings 7:45 self:30` gives player 7 a ping
  // of 45 ms and the joining player 30 ms. No words at all gives an empty list.
  for (const std::string& word : args.positional()) {
    std::size_t colon = word.find(':');
    auto ms = colon == std::string::npos ? std::nullopt : parse_unsigned(word.substr(colon + 1));
    // The upper bound guards the narrowing to 32 bits below; a word without a colon has no `ms`
    // and fails here too.
    if (!ms || *ms > UINT32_MAX) {
      args.fail("a ping is PLAYER:MILLISECONDS, not " + word);
      continue;
    }
    pings.pings.emplace_back(args.player_ref(word.substr(0, colon), "player"),
                             static_cast<std::uint32_t>(*ms));
  }
  return pings;
}

std::optional<protocol::ColliderData> parse_collider(Args& args) {
  auto text = args.text("collider");
  if (!text) return std::nullopt;
  const std::size_t colon = text->find(':');
  const std::string kind = text->substr(0, colon);
  // A sphere has a centre and a radius, 4 numbers; the two box forms have two corners, 6. An
  // unknown kind is counted as 6 and refused by the check on `kind` below.
  const std::size_t count = kind == "sphere" ? 4 : 6;
  auto numbers =
      colon == std::string::npos ? std::nullopt : parse_floats(text->substr(colon + 1), count);
  if (!numbers || (kind != "aabb" && kind != "sphere" && kind != "compound")) {
    args.fail("collider= is not aabb:, sphere: or compound: with its numbers: " + *text);
    return std::nullopt;
  }
  const auto& n = *numbers;
  if (kind == "sphere")
    return protocol::ColliderData{protocol::ColliderData::Sphere{{n[0], n[1], n[2]}, n[3]}};
  const protocol::Aabb bounds{{n[0], n[1], n[2]}, {n[3], n[4], n[5]}};
  if (kind == "aabb") return protocol::ColliderData{protocol::ColliderData::Aabb{bounds}};
  // The outer bounds and the single child use the same box, and the child gets the default offset
  // and rotation.
  protocol::ColliderData::Compound compound{bounds, {}};
  compound.children.push_back(protocol::CompoundChild{
      protocol::ColliderData{protocol::ColliderData::Aabb{bounds}}, {}, protocol::Quat{}});
  return protocol::ColliderData{std::move(compound)};
}

Command parse_flood(Args& args) {
  static const std::map<std::string, FloodKind, std::less<>> kinds{
      {"snapshot", FloodKind::Snapshot}, {"spawns", FloodKind::Spawns},
      {"absurd", FloodKind::Absurd},     {"texts", FloodKind::Texts},
      {"joins", FloodKind::Joins},       {"asset_lists", FloodKind::AssetLists},
      {"sounds", FloodKind::Sounds},     {"actions", FloodKind::Actions},
      {"chat", FloodKind::Chat}};
  const std::string kind = args.required_text("kind");
  auto found = kinds.find(kind);
  if (found == kinds.end()) args.fail("unknown flood kind " + kind);
  // Spawns is a filler after an unknown kind, needed because the iterator must not be read at the
  // end of the map.
  return Flood{found == kinds.end() ? FloodKind::Spawns : found->second,
               args.required_whole("count"), args.whole("size").value_or(0)};
}

Command parse_asset(Args& args) {
  Asset asset;
  asset.id = protocol::AssetId{static_cast<std::uint32_t>(args.required_whole("id"))};
  asset.file = args.required_text("file");
  // Must follow the reading of `file`, which is its fallback.
  asset.source = args.text("source").value_or(asset.file);
  asset.collider = parse_collider(args);
  asset.size = args.whole("size");
  asset.hash = args.whole("hash");
  // The defaults for `chunk` and `delay` come from the Asset just constructed, so the struct stays
  // the one place that sets them.
  asset.chunk = args.whole("chunk").value_or(asset.chunk);
  if (asset.chunk == 0) args.fail("chunk= must be more than 0");
  asset.delay = args.number("delay").value_or(asset.delay);
  static const std::map<std::string, AssetFault> kFaults{
      {"wrong_hash", AssetFault::WrongHash},   {"repeat", AssetFault::Repeat},
      {"overlap", AssetFault::Overlap},        {"long_chunk", AssetFault::LongChunk},
      {"wrong_size", AssetFault::WrongSize},   {"complete_other", AssetFault::CompleteOther},
      {"late_start", AssetFault::LateStart},   {"disconnect", AssetFault::Disconnect},
      {"start_again", AssetFault::StartAgain}, {"start_other", AssetFault::StartOther}};
  if (auto fault = args.text("fault")) {
    auto found = kFaults.find(*fault);
    if (found == kFaults.end())
      args.fail("unknown fault: " + *fault);
    else
      asset.fault = found->second;
  }
  // Left empty when absent, which is different from faults=0: empty means each answer has the
  // fault.
  asset.faults = args.whole("faults");
  if (auto other = args.whole("other"))
    asset.other = protocol::AssetId{static_cast<std::uint32_t>(*other)};
  return asset;
}

// nullopt means just one thing, an unknown command name. Trouble with the arguments is left in
// `args`, and a command is returned all the same.
std::optional<Command> parse_command(const std::string& name, Args& args) {
  if (name == "welcome") {
    Welcome welcome{args.whole("tick")};
    // Assigned only when given, so the default version of the struct survives.
    if (auto version = args.text("version")) welcome.version = *version;
    return welcome;
  }
  if (name == "piece") return parse_piece(args);
  if (name == "light") return parse_light(args);
  if (name == "sky") return Sky{args.required_text("name")};
  if (name == "geometry") return Geometry{};
  if (name == "object") return parse_object(args, false);
  if (name == "spawn") return parse_object(args, true);
  if (name == "remove")
    return Remove{WorldObjectId{static_cast<std::uint32_t>(args.required_whole("id"))}};
  if (name == "join")
    return Join{PlayerId{args.required_whole("id")}, args.required_text("name"),
                args.vec3_or("pos", {})};
  if (name == "joined") return Joined{};
  if (name == "leave") return Leave{args.player("id")};
  if (name == "snapshot") return Snapshot{args.whole("tick"), args.vec3_or("spawn", {0, 1, 0})};
  if (name == "delta") return parse_delta(args);
  if (name == "walk")
    return Walk{PlayerId{args.required_whole("id")}, args.vec3_or("center", {}),
                args.number_or("radius", 4.0f), args.number_or("period", 10.0f)};
  if (name == "chat") return Chat{args.player("from"), args.required_text("text")};
  if (name == "say") {
    Say say{args.required_text("text"), std::nullopt};
    // Two levels of optional: an absent target means every player, while target=self sets the
    // outer one and leaves the PlayerRef inside empty.
    if (args.has("target")) say.target = args.player("target");
    return say;
  }
  if (name == "pong") return Pong{args.whole("age").value_or(0)};
  if (name == "pings") return parse_pings(args);
  if (name == "focus") return Focus{args.player("id"), args.flag_or("focused", true)};
  if (name == "sound") {
    Sound sound{args.required_text("name"),  args.vec3_or("pos", {}),     std::nullopt,
                args.number_or("volume", 1), args.number_or("range", 10), std::nullopt};
    if (auto object = args.whole("object"))
      sound.object = WorldObjectId{static_cast<std::uint32_t>(*object)};
    // The same two levels as in `say`: without the key the sound is for every player, with
    // player=self for the joining one.
    if (args.has("player")) sound.player = args.player("player");
    return sound;
  }
  if (name == "start_sound") {
    StartSound sound{args.required_whole("id"), args.required_text("name"),
                     args.vec3_or("pos", {})};
    if (auto object = args.whole("object"))
      sound.object = WorldObjectId{static_cast<std::uint32_t>(*object)};
    sound.volume = args.number_or("volume", 1);
    sound.range = args.number_or("range", 10);
    sound.looping = args.flag_or("looping", false);
    sound.duration_ms = args.whole("duration");
    return sound;
  }
  if (name == "stop_sound") return StopSound{args.required_whole("id")};
  if (name == "shutdown") return Shutdown{args.required_text("reason")};
  if (name == "disconnect") return Disconnect{};
  if (name == "asset") return parse_asset(args);
  if (name == "assets") return Assets{};
  if (name == "flood") return parse_flood(args);
  auto object = [&](const std::string& key) {
    return WorldObjectId{static_cast<std::uint32_t>(args.required_whole(key))};
  };
  if (name == "authority") return AuthoritySwitch{args.flag_or("on", true)};
  if (name == "grabbed") {
    Grabbed grabbed{object("object"), std::nullopt};
    // The field is a plain PlayerRef, so leaving it empty means the joining player, not every
    // player as in `say`.
    if (args.has("player")) grabbed.player = args.player("player");
    return grabbed;
  }
  if (name == "released") return Released{object("object")};
  if (name == "frozen") return Frozen{object("object"), args.flag_or("frozen", true)};
  if (name == "weld")
    return Weld{static_cast<std::uint32_t>(args.required_whole("id")), object("first"),
                object("second")};
  if (name == "metrics")
    return Metrics{args.whole("tick_us").value_or(2000), args.whole("max_us"),
                   args.number_or("target_rate", 60)};
  if (name == "mount")
    return Mount{args.player("player"), object("object"),
                 static_cast<std::uint8_t>(args.whole("seat").value_or(0))};
  if (name == "dismount") return Dismount{args.player("player"), object("object")};
  if (name == "cigarette") return parse_cigarette(args);
  if (name == "animation")
    return Animation{args.player("player"),
                     {args.flag_or("toking", false), args.flag_or("exhaling", false),
                      args.number_or("toke", 0)}};
  return std::nullopt;
}

std::expected<Step, std::string> parse_step(std::vector<std::string> words) {
  // The first two words are the time and the command name, which is why Args starts at word 2.
  // `2.5 leave id=7 every=10` gives at 2.5, every 10 and a Leave for player 7.
  if (words.size() < 2) return std::unexpected("expected a time and a command");
  auto at = parse_number(words[0]);
  if (!at || *at < 0) return std::unexpected("not a time in seconds: " + words[0]);
  Args args(words, 2);
  Step step;
  step.at = *at;
  // Read here and not by the commands, so any command can repeat and `every` counts as a known
  // key.
  if (auto every = args.number("every")) {
    if (*every <= 0) args.fail("every= must be more than 0");
    step.every = every;
  }
  auto command = parse_command(words[1], args);
  // An unknown command is reported ahead of any error in the arguments, since without the command
  // it is not known which keys are valid.
  if (!command) return std::unexpected("unknown command: " + words[1]);
  // Pings is the one command that takes bare words; elsewhere one is usually a value with blanks
  // that lacks its quotes.
  if (!args.positional().empty() && !std::holds_alternative<Pings>(*command))
    args.fail("unexpected word: " + args.positional().front());
  // Runs after parse_command, once each key the command understands has been marked. Of several
  // unknown keys, the first recorded is the one reported.
  for (const std::string& key : args.unused()) args.fail("unknown key: " + key + "=");
  if (args.error()) return std::unexpected(*args.error());
  step.command = std::move(*command);
  return step;
}

}  // namespace

std::vector<PlayerId> Scenario::scripted_players() const {
  // Players come from `join` and from `walk`, since a walk names its own id. A player that both
  // joins and walks appears twice, so callers should not count the entries.
  std::vector<PlayerId> ids;
  for (const Step& step : steps) {
    if (const auto* join = std::get_if<Join>(&step.command)) ids.push_back(join->id);
    if (const auto* walk = std::get_if<Walk>(&step.command)) ids.push_back(walk->id);
  }
  return ids;
}

std::expected<Scenario, std::string> parse_scenario(std::string_view text) {
  Scenario scenario;
  int line_number = 0;
  while (!text.empty()) {
    // Counts blank and comment lines too, so the number matches the one an editor shows.
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Drops the line together with its newline. A last line without one takes all the remaining
    // text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    auto words = split_words(line);
    if (!words) return std::unexpected(fmt::format("line {}: {}", line_number, words.error()));
    if (words->empty() || words->front().starts_with('#')) continue;
    auto step = parse_step(std::move(*words));
    if (!step) return std::unexpected(fmt::format("line {}: {}", line_number, step.error()));
    // parse_step does not know its line, so the number is filled in here for both the step and the
    // errors above.
    step->line = line_number;
    scenario.steps.push_back(std::move(*step));
  }
  return scenario;
}

std::expected<Scenario, std::string> load_scenario(const std::filesystem::path& path) {
  // Opened as binary, so line ends arrive unchanged; split_words treats the carriage returns as
  // blanks.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("cannot read " + path.string());
  std::ostringstream content;
  content << file.rdbuf();
  auto scenario = parse_scenario(content.str());
  if (!scenario) return std::unexpected(path.string() + ", " + scenario.error());
  return scenario;
}

std::string with_http_base(std::string_view text, std::string_view base_url) {
  constexpr std::string_view kPlaceholder = "{http}";
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(kPlaceholder, at);
    // When nothing more is found, found - at is a huge count, which substr cuts to the end of the
    // text; the same line therefore copies both the pieces between placeholders and the tail.
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(base_url);
    // Continues in `text` behind the placeholder and does not search the output, so a base_url
    // that contained the placeholder would not be expanded again.
    at = found + kPlaceholder.size();
  }
}

}  // namespace test::scenario
