#pragma once
// What a real game server does with the players' requests about world objects, for the scripted
// server's `authority` mode: spawns and removals, the physics gun's hold (the held object moves
// toward its target a step each tick) and welds, each told to every client.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "src/protocol/client_message.hpp"
#include "src/protocol/server_message.hpp"

namespace test {

using WorldObjects =
    std::map<quarvel::protocol::WorldObjectId, quarvel::protocol::WorldObjectState>;

// The server as the authority sees it: every joined client's copy of the world, and a way to
// tell all of them.
struct SharedWorld {
  std::vector<WorldObjects*> copies;
  std::function<void(const quarvel::protocol::ServerMessage&)> broadcast;
};

class Authority {
 public:
  // Each tick a held object covers this share of the way to its target.
  static constexpr float kFollow = 0.5f;

  // Acts on a request of `player`; other messages are left alone.
  void handle(const SharedWorld& world, quarvel::protocol::PlayerId player,
              const quarvel::protocol::ClientMessage& message);
  // Moves every held object one tick toward its target.
  void step(const SharedWorld& world);
  // `player` left: what it held is let go.
  void player_left(const SharedWorld& world, quarvel::protocol::PlayerId player);

 private:
  struct Hold {
    quarvel::protocol::PlayerId player;
    bool has_target = false;
    quarvel::protocol::Vec3 target;
    quarvel::protocol::Quat rotation;
  };
  struct Weld {
    quarvel::protocol::WorldObjectId first, second;
  };

  quarvel::protocol::WorldObjectId new_object_id(const SharedWorld& world);
  void spawn(const SharedWorld& world, const quarvel::protocol::ClientMessage::SpawnObject& spawn);
  void remove(const SharedWorld& world, quarvel::protocol::WorldObjectId id);
  void let_go(const SharedWorld& world, quarvel::protocol::PlayerId player, bool freeze);
  // How many welds held the object.
  std::uint32_t remove_welds(quarvel::protocol::WorldObjectId id);

  std::map<quarvel::protocol::WorldObjectId, Hold> holds_;
  std::map<std::uint32_t, Weld> welds_;
  std::uint32_t next_object_id_ = 1;
  std::uint32_t next_weld_id_ = 1;
};

}  // namespace test
