#pragma once
// The dispatcher's arms, one overload per server message, defined beside what they touch:
// connection and world in dispatch.cpp, players, chat and cigarettes in player_arms.cpp,
// sounds and effects in effect_arms.cpp.

#include "src/bin/client/net/dispatch.hpp"

namespace client::net::arms {

using M = quarvel::protocol::ServerMessage;

// Connection, world, assets, seats and welds.
void arm(DispatchContext&, M::Welcome&);
void arm(DispatchContext&, M::StateDelta&);
void arm(DispatchContext&, M::WorldObjectSpawned&);
void arm(DispatchContext&, M::WorldObjectRemoved&);
void arm(DispatchContext&, M::ObjectGrabbed&);
void arm(DispatchContext&, M::ObjectReleased&);
void arm(DispatchContext&, M::ObjectFrozen&);
void arm(DispatchContext&, M::AssetList&);
void arm(DispatchContext&, M::WorldGeometry&);
void arm(DispatchContext&, M::AssetStart&);
void arm(DispatchContext&, M::AssetChunk&);
void arm(DispatchContext&, M::AssetComplete&);
void arm(DispatchContext&, M::Pong&);
void arm(DispatchContext&, M::ServerShutdown&);
void arm(DispatchContext&, M::PlayerMounted&);
void arm(DispatchContext&, M::PlayerDismounted&);
void arm(DispatchContext&, M::ServerMetrics&);
void arm(DispatchContext&, M::WeldCreated&);
void arm(DispatchContext&, M::WeldRemoved&);
void arm(DispatchContext&, M::WeldsRemoved&);

// Players, chat and cigarettes.
void arm(DispatchContext&, M::PlayerJoined&);
void arm(DispatchContext&, M::PlayerLeft&);
void arm(DispatchContext&, M::StateSnapshot&);
void arm(DispatchContext&, M::ChatBroadcast&);
void arm(DispatchContext&, M::ScriptChat&);
void arm(DispatchContext&, M::PlayerFlag&);
void arm(DispatchContext&, M::PlayerValues&);
void arm(DispatchContext&, M::PlayerActionBroadcast&);
void arm(DispatchContext&, M::PlayerAnimationStateSync&);

// Sounds and particle effects.
void arm(DispatchContext&, M::ScriptPlaySound&);
void arm(DispatchContext&, M::ScriptPlaySoundAttached&);
void arm(DispatchContext&, M::ScriptSpawnEffect&);
void arm(DispatchContext&, M::RunningEffects&);
void arm(DispatchContext&, M::StopSound&);
void arm(DispatchContext&, M::StartSound&);
void arm(DispatchContext&, M::StartSoundAttached&);

// Spawns a world object the client does not know yet, within kMaxWorldObjects and where a
// world can be; refuses it with a warning otherwise.
void spawn_new_object(DispatchContext& context, const quarvel::protocol::WorldObjectState& object);

// Log target of every arm.
inline constexpr std::string_view kLog = "client::net::client";

// Milliseconds since the UNIX epoch by the system clock; a clock before the epoch cannot happen
// in a sound run and stops the program.
std::uint64_t epoch_milliseconds();

}  // namespace client::net::arms
