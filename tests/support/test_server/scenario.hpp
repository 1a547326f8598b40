#pragma once
// A scenario: what the scripted server does for each client that joins, as timed steps read
// from a text file. One step per line:
//
//   <seconds after the join> <command> [key=value ...] [every=<seconds>]
//
// Blank lines and lines starting with "#" are ignored; a value with blanks goes in double
// quotes. Vectors are "x,y,z", rotations "x,y,z,w". `every=` repeats the step at that period.
// Player references (`id=`, `from=`, `player=`, `target=`) take a number or `self`, the player
// that joined. Commands:
//
//   welcome [tick=N] [version=TEXT]            the Welcome for the joining player
//   piece name=TEXT shape=plane|box|cylinder [height=H] [half=X,Y,Z] [radius=R]
//         [pos=V] [rot=Q] [color=R,G,B] [roughness=F] [metallic=F] [surface=NAME]
//                                              adds a static piece to the world
//   light kind=point|spot|directional [name=TEXT] [pos=V] [dir=V] [color=R,G,B]
//         [intensity=F] [illuminance=F] [range=F] [radius=F] [inner=RAD] [outer=RAD]
//         [shadows=true|false]                 adds a light to the world
//   sky name=TEXT                              names the world's sky image
//   geometry                                   sends the world built so far
//   object id=N kind=box|router|fog|poster|custom [url=TEXT] [asset=N] [pos=V] [rot=Q]
//         [scale=F]                            adds an object silently (seen in snapshots)
//   spawn (as object)                          adds an object and announces it
//   remove id=N                                removes an object and announces it
//   join id=N name=TEXT [pos=V]                a scripted player joins
//   joined                                     announces the joining player to itself
//   leave id=REF                               a player leaves
//   snapshot [tick=N] [spawn=V]                the players and objects, the joiner at `spawn`
//   delta [tick=N] player=REF pos=V [yaw=F] [pitch=F] [weapon=0..3] [urinating=true|false]
//   delta [tick=N] object=N [pos=V] [rot=Q] [scale=F] [frozen=true|false]
//   walk id=N center=V radius=F period=S       a scripted player walks a circle every tick
//   chat from=REF text=TEXT                    a chat line from a player
//   say text=TEXT [target=REF]                 a script chat line
//   pong [age=MS]                              a Pong stamped `age` milliseconds ago
//   pings REF:MS ...                           every listed player's ping
//   focus id=REF focused=true|false            a player's window focus
//   sound name=TEXT [pos=V] [object=N] [volume=F] [range=F] [player=REF]
//                                              a script sound: at `pos`, on an object, or
//                                              (with `player=`) for that player only
//   start_sound id=N name=TEXT [pos=V] [object=N] [volume=F] [range=F] [looping=true|false]
//         [duration=MS]                        a sound the server tracks under effect id N
//   stop_sound id=N                            stops the tracked sound N
//   shutdown reason=TEXT                       announces a shutdown (the client stays)
//   disconnect                                 ends the joining client's connection
//   asset id=N file=NAME [source=FILE] [collider=SHAPE] [size=N] [hash=N] [chunk=BYTES]
//         [fault=FAULT] [faults=N] [delay=S] [other=N]
//                                              offers an asset: FILE (NAME unless given) of
//                                              the server's asset folder, listed as NAME with
//                                              the file's size and XXH3-64 unless `size=` or
//                                              `hash=` say otherwise. SHAPE is
//                                              aabb:MINX,MINY,MINZ,MAXX,MAXY,MAXZ,
//                                              sphere:X,Y,Z,RADIUS or compound:MIN...,MAX...
//                                              (one box child filling those bounds). A request
//                                              is answered in chunks of `chunk` bytes (16384);
//                                              the first `faults` answers (all without it)
//                                              have FAULT: wrong_hash (one byte changed),
//                                              repeat (every chunk sent twice), overlap (one
//                                              chunk again over bytes already sent, changed),
//                                              long_chunk (the last chunk runs 16 bytes past
//                                              the size), wrong_size (AssetStart announces one
//                                              byte more), complete_other (an AssetComplete for
//                                              asset `other` first, N + 1000 unless given),
//                                              late_start (the answer starts `delay` seconds
//                                              late, 2 unless given), and halfway, after a
//                                              step's pause: disconnect (the client is
//                                              disconnected), start_again (the AssetStart is
//                                              sent again), start_other (asset `other` starts
//                                              unasked, sent whole beside the rest when offered)
//   assets                                     sends the list of the assets offered so far
//   flood kind=KIND count=N [size=N]           buries the client as a hostile server would, as
//                                              fast as the connection takes it (flood.hpp):
//                                              snapshot, spawns, absurd, texts, joins,
//                                              asset_lists, sounds, actions or chat
//   authority [on=true|false]                  the server acts on every client's spawn, remove,
//                                              physics-gun and weld requests as a game server
//                                              does, for every client
//   grabbed object=N [player=REF]              object N is held by a player (self unless given)
//   released object=N                          object N is let go
//   frozen object=N [frozen=true|false]        object N is frozen (or thawed)
//   weld id=N first=N second=N                 weld N joins two objects
//   metrics [tick_us=N] [max_us=N] [target_rate=F]
//                                              a performance sample: ticks of `tick_us` (2000)
//                                              at `target_rate` Hz (60), the longest `max_us`
//   mount player=REF object=N [seat=K]         seats a player on an object
//   dismount player=REF object=N               a player leaves its seat
//   cigarette player=REF action=toke|exhale|stop|flick [toke=S]
//                                              a player's cigarette action (exhale: a toke of
//                                              S seconds, 0 unless given)
//   animation player=REF [toking=B] [exhaling=B] [toke=S]
//                                              a player's cigarette animation state
//
// A client's own cigarette actions are relayed to the other clients.
//
// Without `tick=`, a welcome takes the server's tick and a delta the one after the newest tick
// sent to that client; a snapshot takes the newest.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "src/protocol/server_message.hpp"
#include "tests/support/test_server/flood.hpp"

namespace test::scenario {

using quarvel::protocol::PlayerId;
using quarvel::protocol::Vec3;
using quarvel::protocol::WorldObjectId;

// A player named in a step: a number, or the joining player when empty.
using PlayerRef = std::optional<PlayerId>;

struct Welcome {
  std::optional<std::uint64_t> tick;
  std::string version = "quarvel-test-server";
};
struct Piece {
  quarvel::protocol::StaticGeometryDef def;
};
struct Light {
  quarvel::protocol::LightDef def;
};
struct Sky {
  std::string name;
};
struct Geometry {};
struct Object {
  quarvel::protocol::WorldObjectState state;
  bool announce = false;  // `spawn` rather than `object`
};
struct Remove {
  WorldObjectId id;
};
struct Join {
  PlayerId id;
  std::string name;
  Vec3 position;
};
struct Joined {};
struct Leave {
  PlayerRef id;
};
struct Snapshot {
  std::optional<std::uint64_t> tick;
  Vec3 spawn{0.0f, 1.0f, 0.0f};
};
struct PlayerDelta {
  std::optional<std::uint64_t> tick;
  PlayerRef player;
  Vec3 position;
  float yaw = 0;
  float pitch = 0;
  quarvel::protocol::EquippedWeapon weapon = quarvel::protocol::EquippedWeapon::Physgun;
  bool urinating = false;
};
struct ObjectDelta {
  std::optional<std::uint64_t> tick;
  quarvel::protocol::WorldObjectDelta delta;
};
struct Walk {
  PlayerId id;
  Vec3 center;
  float radius = 1;
  float period = 10;
};
struct Chat {
  PlayerRef from;
  std::string text;
};
struct Say {
  std::string text;
  std::optional<PlayerRef> target;  // absent: every player
};
struct Pong {
  std::uint64_t age_ms = 0;
};
struct Pings {
  std::vector<std::pair<PlayerRef, std::uint32_t>> pings;
};
struct Focus {
  PlayerRef id;
  bool focused = true;
};
struct Sound {
  std::string name;
  Vec3 position;
  std::optional<WorldObjectId> object;
  float volume = 1;
  float range = 10;
  std::optional<PlayerRef> player;  // absent: every player
};
struct StartSound {
  std::uint64_t id = 0;
  std::string name;
  Vec3 position;
  std::optional<WorldObjectId> object;
  float volume = 1;
  float range = 10;
  bool looping = false;
  std::optional<std::uint64_t> duration_ms;
};
struct StopSound {
  std::uint64_t id = 0;
};
struct Shutdown {
  std::string reason;
};
struct Disconnect {};
enum class AssetFault {
  None,
  WrongHash,
  Repeat,
  Overlap,
  LongChunk,
  WrongSize,
  CompleteOther,
  LateStart,
  Disconnect,
  StartAgain,
  StartOther
};
struct Asset {
  quarvel::protocol::AssetId id;
  std::string file;    // the name the list gives
  std::string source;  // the file in the server's asset folder
  std::optional<quarvel::protocol::ColliderData> collider;
  std::optional<std::uint64_t> size;  // listed instead of the file's
  std::optional<std::uint64_t> hash;
  std::uint64_t chunk = 16384;
  double delay = 2;                                 // of a late start
  std::optional<quarvel::protocol::AssetId> other;  // of complete_other and start_other
  AssetFault fault = AssetFault::None;
  std::optional<std::uint64_t> faults;  // answers with the fault; none: all
};
struct Assets {};
struct AuthoritySwitch {
  bool on = true;
};
struct Grabbed {
  WorldObjectId object;
  PlayerRef player;
};
struct Released {
  WorldObjectId object;
};
struct Frozen {
  WorldObjectId object;
  bool frozen = true;
};
struct Weld {
  std::uint32_t id = 0;
  WorldObjectId first, second;
};
struct Metrics {
  std::uint64_t tick_us = 2000;
  std::optional<std::uint64_t> max_us;  // absent: one and a half ticks
  float target_rate = 60;
};
struct Mount {
  PlayerRef player;
  WorldObjectId object;
  std::uint8_t seat = 0;
};
struct Dismount {
  PlayerRef player;
  WorldObjectId object;
};
struct Cigarette {
  PlayerRef player;
  quarvel::protocol::CigaretteAction action;
};
struct Animation {
  PlayerRef player;
  quarvel::protocol::PlayerAnimationState state;
};

using Command = std::variant<Welcome, Piece, Light, Sky, Geometry, Object, Remove, Join, Joined,
                             Leave, Snapshot, PlayerDelta, ObjectDelta, Walk, Chat, Say, Pong,
                             Pings, Focus, Sound, StartSound, StopSound, Shutdown, Disconnect,
                             Asset, Assets, AuthoritySwitch, Grabbed, Released, Frozen, Weld,
                             Metrics, Mount, Dismount, Cigarette, Animation, Flood>;

struct Step {
  double at = 0;                // seconds after the join
  std::optional<double> every;  // repeat period in seconds
  Command command;
  int line = 0;
};

struct Scenario {
  std::vector<Step> steps;  // in file order; a step runs once its time has come
  // Player ids the scenario gives its own players, so joining clients never get one.
  std::vector<PlayerId> scripted_players() const;
};

// The error names the line and what is wrong with it.
std::expected<Scenario, std::string> parse_scenario(std::string_view text);
std::expected<Scenario, std::string> load_scenario(const std::filesystem::path& path);

// The scenario the program plays unless told otherwise: a small lit world with a few objects
// and a player who walks in a circle and chats.
std::string_view default_scenario_text();

// `text` with every "{http}" replaced by `base_url`, the server of the scenario's poster images.
std::string with_http_base(std::string_view text, std::string_view base_url);

}  // namespace test::scenario
