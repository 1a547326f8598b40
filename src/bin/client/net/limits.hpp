#pragma once
// What the client takes from a game server, at most. The server browser lists public servers,
// so the one joined may be hostile: every count, size and text it sends has a bound here, each
// generous for any real game. Past a bound the message (or the rest of it) is refused with one
// warning per kind per game, and the game goes on.

#include <cstddef>
#include <cstdint>

namespace client::net {

// ---- Counts per game ----

// Dynamic world objects. Each is an entity with a kinematic body and its own mesh, and costs
// about 1.5 µs of every frame and 5 KB: a sandbox full of props has a few thousand, and 16,384
// keep frames within 30 ms and memory within 100 MB.
inline constexpr std::size_t kMaxWorldObjects = 16'384;
// Players, the local one included: a server holds a few hundred at most, and each remote
// player is a model with a nametag.
inline constexpr std::size_t kMaxPlayers = 1'024;
// Static pieces of the world geometry, each a mesh, material and collider built once.
inline constexpr std::size_t kMaxWorldPieces = 16'384;
// World lights: the renderer clusters hundreds, and each may ask for a shadow map.
inline constexpr std::size_t kMaxWorldLights = 1'024;
// Sounds the server tracks by effect id, and server sounds playing at once, tracked or not:
// each is a voice of the mixer while it plays, and the mixer has far fewer.
inline constexpr std::size_t kMaxTrackedSounds = 1'024;
inline constexpr std::size_t kMaxServerSounds = 1'024;
// Entries of the server's asset list, and so of assets it may send: each is a file in the
// cache and a record kept for the whole game.
inline constexpr std::size_t kMaxAssetListEntries = 16'384;
// Seat changes and cigarette events waiting for the systems that take them, a few per player:
// they are drained every frame, so more than this means nobody takes them.
inline constexpr std::size_t kMaxQueuedSeatChanges = 4 * kMaxPlayers;
inline constexpr std::size_t kMaxQueuedCigaretteEvents = 4 * kMaxPlayers;

// Particle effects the server's scripts have playing at once; more are refused until some end.
// Each is a few hundred particles simulated on the CPU.
inline constexpr std::size_t kMaxLiveParticleEffects = 64;

// ---- Texts, cut at a whole UTF-8 character where they are stored ----

// A poster's image address: longer than any address a browser takes. A longer one is not cut
// (that would name another image) but dropped: the poster stays blank.
inline constexpr std::size_t kMaxPosterUrlBytes = 2'048;

// A player name: what fits a nametag and a scoreboard row.
inline constexpr std::size_t kMaxPlayerNameBytes = 64;
// The server's version and a shutdown reason: one HUD line each.
inline constexpr std::size_t kMaxServerVersionBytes = 256;
inline constexpr std::size_t kMaxShutdownReasonBytes = 256;
// A chat line, player or script: a few lines of the chat box.
inline constexpr std::size_t kMaxChatLineBytes = 512;

// ---- Poster images, fetched from the addresses the server's posters name ----

// A poster image's body as downloaded: a large photo, and 16 MiB a fetch holds at most.
inline constexpr std::size_t kMaxPosterBodyBytes = 16u << 20;
// A poster image's width and height, read from its header before decoding: 4096 px a side is
// 64 MiB of pixels, more than any poster on screen shows.
inline constexpr std::uint32_t kMaxPosterImageSide = 4'096;
// Poster fetches at once; the rest wait their turn, so a wall of posters does not open a
// connection for each.
inline constexpr std::size_t kMaxPosterFetches = 4;
// Decoded poster images kept for posters to come, and their pixels: past either bound the least
// recently used image that no poster shows goes.
inline constexpr std::size_t kMaxCachedPosterImages = 64;
inline constexpr std::size_t kMaxCachedPosterPixelBytes = 256u << 20;

// ---- Numbers ----

// How far from the origin a position may lie: a thousand kilometres, past any world a server
// builds, and where float positions still resolve to a tenth of a metre.
inline constexpr float kMaxServerCoordinate = 1.0e6f;
// An object's scale: above zero (a zero or negative scale turns a body inside out) and at most
// this, ten kilometres for a one-metre box.
inline constexpr float kMaxServerScale = 1.0e4f;
// The loudest a server sound may ask for; louder is taken as this.
inline constexpr float kMaxServerVolume = 4.0f;

// ---- Work per frame ----

// Spawns a frame may take from a snapshot or a flood of spawn messages, and the time the
// reliable channel's messages may take once the first kMinMessagesPerFrame are done (so a
// slow machine still makes headway, and a small burst always lands in one frame); the rest
// waits, in order, for the next frames (frame_budget.hpp).
inline constexpr std::size_t kMaxSpawnsPerFrame = 512;
inline constexpr std::size_t kMinMessagesPerFrame = 256;
inline constexpr std::int64_t kReliableBudgetMicroseconds = 4'000;

}  // namespace client::net
