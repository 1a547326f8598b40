/*
 * Replays a list of timed steps as server messages to each client that joins, and passes what real
 * players do on to one another. One Host owns the transport, the scenario and a Playthrough for
 * each joined client; ScriptedServer is a movable handle on it. On each step() the clock moves
 * first, then the playthroughs run their due commands through Runner, then the authority rules
 * act, and the transport goes last. Joins, messages and leaves come back through callbacks. Clock,
 * player ids and the authority flag are shared; steps, ticks, objects and floods belong to one
 * client.
 */
#include "tests/support/test_server/scripted_server.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/net/config.hpp"
#include "src/protocol/channels.hpp"
#include "src/protocol/messages.hpp"
#include "tests/support/test_server/asset_serving.hpp"
#include "tests/support/test_server/authority.hpp"
#include "tests/support/test_server/served_assets.hpp"

namespace test {
namespace {

namespace protocol = quarvel::protocol;
using protocol::PlayerId;
using protocol::ServerMessage;
using namespace scenario;

constexpr std::string_view kLog = "test_server";

// Keeps the fraction: a tick of 16,667 microseconds becomes 0.016667.
double seconds(engine::net::Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

struct ScriptedPlayer {
  std::string name;
  protocol::Vec3 position;
  float yaw = 0;
  // Empty for a player that stands still; walk() passes over it.
  std::optional<Walk> walk;
  // Seconds since this client's join, not host time, to match the t that walk() is given.
  double walk_started = 0;
};

// One client's run of the scenario and the world it has built so far.
struct Playthrough {
  std::uint64_t client_id = 0;
  // The id this client plays as; a PlayerRef without a value in a step means this one.
  PlayerId player;
  std::string name;
  // Host time at the join. The times of the scenario's steps count from here.
  double joined_at = 0;
  std::size_t next_step = 0;
  struct Repeat {
    // Points into Host::scenario.steps, so that vector must not change while a playthrough has
    // repeats.
    const Step* step;
    double next_at;
  };
  std::vector<Repeat> repeats;
  // Gathered by the piece, light and sky steps; the client sees none of it until a geometry step
  // sends it.
  protocol::WorldGeometryDef world;
  // One copy for each client, since each run is at its own point in the scenario. Snapshots are
  // built from it, and the authority rules reach it through shared_world().
  std::map<protocol::WorldObjectId, protocol::WorldObjectState> objects;
  // The scripted players. A join does not put the client's own player here, so snapshots and the
  // player count add it themselves.
  std::map<PlayerId, ScriptedPlayer> players;
  std::uint64_t tick = 0;        // the newest tick sent to this client
  std::vector<FloodRun> floods;  // running, oldest first
  // Made and serialized, not yet taken by the connection: its channel and bytes.
  std::optional<std::pair<std::uint8_t, std::vector<std::uint8_t>>> pending_flood_message;
  AssetServing assets;
};

// Fields not set here keep their defaults, and the player counts as grounded wherever it is.
protocol::PlayerState player_state(PlayerId id, const ScriptedPlayer& player) {
  protocol::PlayerState state;
  state.id = id;
  state.position = player.position;
  state.yaw = player.yaw;
  state.grounded = true;
  return state;
}

// Wall-clock time, unlike Host::now, which adds up the time passed to step().
std::uint64_t epoch_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

// Lives at one heap address for as long as it exists: the transport callbacks and the asset links
// carry a plain pointer to it.
struct ScriptedServer::Host {
  TestServer server;
  Scenario scenario;
  // Has to be filled before the first join, so that new_player_id() can step over these ids.
  std::set<PlayerId> reserved_ids;
  std::uint64_t next_player_id = 1;
  // Counts calls of step(). A run's own tick starts from it unless the welcome step names another.
  std::uint64_t server_tick = 0;
  double now = 0;
  std::map<std::uint64_t, Playthrough> playthroughs;  // by client id, once joined
  std::filesystem::path asset_folder = built_asset_folder();
  bool authority = false;
  Authority rules;

  Host(TestServer transport, Scenario script)
      : server(std::move(transport)), scenario(std::move(script)) {
    for (PlayerId id : scenario.scripted_players()) reserved_ids.insert(id);
  }

  // Ids rise from 1 and are not given back when a player leaves. With 2 reserved, the joiners get
  // 1, 3, 4.
  PlayerId new_player_id() {
    while (reserved_ids.contains(PlayerId{next_player_id})) ++next_player_id;
    return PlayerId{next_player_id++};
  }

  template <class M>
  void send(Playthrough& run, M message) {
    server.send(run.client_id, ServerMessage{std::move(message)});
  }

  // A chosen tick goes out as written, even an old one, but the counter does not go back: at 100,
  // a step with tick=99 sends 99 and the next delta without a tick is 101.
  std::uint64_t next_tick(Playthrough& run, std::optional<std::uint64_t> chosen) {
    if (chosen) {
      run.tick = std::max(run.tick, *chosen);
      return *chosen;
    }
    return ++run.tick;
  }

  static PlayerId resolve(const Playthrough& run, const PlayerRef& ref) {
    return ref.value_or(run.player);
  }

  // ---- the scenario's commands ----
  struct Runner {
    // A Runner lives for one std::visit. That call needs a match for each command type, so a new
    // command without an overload here does not compile.
    Host& host;
    Playthrough& run;

    void operator()(const Welcome& welcome) {
      // Sets where this client's ticks start: after tick=50 the first delta without a tick of its
      // own is 51.
      run.tick = welcome.tick.value_or(host.server_tick);
      ServerMessage::Welcome message{};
      message.player_id = run.player;
      message.server_tick = run.tick;
      message.server_version = welcome.version;
      host.send(run, std::move(message));
    }
    void operator()(const Piece& piece) { run.world.geometry.push_back(piece.def); }
    void operator()(const Light& light) { run.world.lights.push_back(light.def); }
    void operator()(const Sky& sky) { run.world.hdri = sky.name; }
    // Sends the whole world gathered so far, so pieces and lights must come before this step; any
    // added later need another geometry step.
    void operator()(const Geometry&) { host.send(run, ServerMessage::WorldGeometry{run.world}); }
    void operator()(const Object& object) {
      // Kept even when not announced, so that a later snapshot still carries the object. A second
      // object with the same id replaces the first.
      run.objects[object.state.id] = object.state;
      if (object.announce) host.send(run, ServerMessage::WorldObjectSpawned{object.state});
    }
    void operator()(const Remove& remove) {
      run.objects.erase(remove.id);
      host.send(run, ServerMessage::WorldObjectRemoved{remove.id});
    }
    void operator()(const Join& join) {
      // Replaces a player with the same id outright, which also ends its walk.
      run.players[join.id] = ScriptedPlayer{join.name, join.position};
      host.send(run, ServerMessage::PlayerJoined{join.id, join.name, {1.0f, 0.5f, 0.2f}});
    }
    void operator()(const Joined&) {
      host.send(run, ServerMessage::PlayerJoined{run.player, run.name, {0.2f, 0.6f, 1.0f}});
    }
    void operator()(const Leave& leave) {
      PlayerId id = resolve(run, leave.id);
      // Erasing an id that is not in the map does nothing; PlayerLeft goes out either way.
      run.players.erase(id);
      host.send(run, ServerMessage::PlayerLeft{id});
    }
    void operator()(const Snapshot& snapshot) {
      ServerMessage::StateSnapshot message;
      // Without a tick of its own the snapshot repeats the current one instead of taking the next:
      // after a welcome at 50 it also says 50.
      message.tick = snapshot.tick ? next_tick(*snapshot.tick) : run.tick;
      // The client's own player goes first, at the spawn point, because run.players does not hold
      // it.
      protocol::PlayerState self;
      self.id = run.player;
      self.position = snapshot.spawn;
      self.grounded = true;
      message.players.push_back(self);
      for (const auto& [id, player] : run.players)
        message.players.push_back(player_state(id, player));
      for (const auto& [id, object] : run.objects) message.world_objects.push_back(object);
      host.send(run, std::move(message));
    }
    // Sends without touching run.players, so a later snapshot still shows the position kept there.
    void operator()(const PlayerDelta& delta) {
      protocol::PlayerState state;
      state.id = resolve(run, delta.player);
      state.position = delta.position;
      state.yaw = delta.yaw;
      state.look_pitch = delta.pitch;
      state.grounded = true;
      state.equipped_weapon = delta.weapon;
      state.is_urinating = delta.urinating;
      host.send(run, ServerMessage::StateDelta{next_tick(delta.tick), {state}, {}});
    }
    void operator()(const ObjectDelta& delta) {
      // The kept copy takes just the fields the delta has, so that later snapshots agree with it.
      // A delta for an unknown object is sent all the same.
      auto object = run.objects.find(delta.delta.id);
      if (object != run.objects.end()) {
        if (delta.delta.position) object->second.position = *delta.delta.position;
        if (delta.delta.rotation) object->second.rotation = *delta.delta.rotation;
        if (delta.delta.scale) object->second.scale = *delta.delta.scale;
      }
      host.send(run, ServerMessage::StateDelta{next_tick(delta.tick), {}, {delta.delta}});
    }
    void operator()(const Walk& walk) {
      // An id without an earlier join gets a player on the spot, with an empty name and no
      // PlayerJoined.
      auto& player = run.players[walk.id];
      player.walk = walk;
      // Equals t in the current advance(), so the angle starts at 0 and the first position is the
      // center plus the radius along x.
      player.walk_started = host.now - run.joined_at;
    }
    void operator()(const Chat& chat) {
      host.send(run, ServerMessage::ChatBroadcast{resolve(run, chat.from), chat.text});
    }
    void operator()(const Say& say) {
      // Two levels of optional: no target leaves this empty, while a target without a value means
      // self and becomes this client's id.
      std::optional<PlayerId> target;
      if (say.target) target = resolve(run, *say.target);
      host.send(run, ServerMessage::ScriptChat{say.text, target});
    }
    void operator()(const Pong& pong) {
      // Dates the reply back: an age of 40 gives the wall-clock time of 40 ms ago.
      host.send(run, ServerMessage::Pong{epoch_ms() - pong.age_ms, 0});
    }
    void operator()(const Pings& pings) {
      ServerMessage::PlayerValues message;
      for (const auto& [ref, ms] : pings.pings) message.pings.emplace_back(resolve(run, ref), ms);
      host.send(run, std::move(message));
    }
    void operator()(const Focus& focus) {
      host.send(run, ServerMessage::PlayerFlag{resolve(run, focus.id), focus.focused});
    }
    void operator()(const Sound& sound) {
      // An object outranks the rest: the attached form is sent, and the step's player and position
      // are not used.
      if (sound.object) {
        host.send(run, ServerMessage::ScriptPlaySoundAttached{sound.name, *sound.object,
                                                              sound.volume, sound.range});
        return;
      }
      std::optional<PlayerId> player;
      if (sound.player) player = resolve(run, *sound.player);
      host.send(run,
                ServerMessage::ScriptPlaySound{sound.name, sound.position, sound.volume, player});
    }
    void operator()(const StartSound& sound) {
      const quarvel::protocol::RunningEffectId id{sound.id};
      if (sound.object) {
        host.send(run,
                  ServerMessage::StartSoundAttached{id, sound.name, *sound.object, sound.volume,
                                                    sound.range, sound.looping, sound.duration_ms});
        return;
      }
      host.send(run, ServerMessage::StartSound{id, sound.name, sound.position, sound.volume,
                                               sound.looping, sound.duration_ms});
    }
    void operator()(const StopSound& stop) {
      host.send(run, ServerMessage::StopSound{quarvel::protocol::RunningEffectId{stop.id}});
    }
    void operator()(const Shutdown& shutdown) {
      host.send(run, ServerMessage::ServerShutdown{shutdown.reason});
    }
    void operator()(const Disconnect&) { host.server.disconnect(run.client_id); }
    void operator()(const Asset& asset) { run.assets.offer(asset); }
    void operator()(const Flood& flood) {
      // Just queues the flood; flood() makes and sends its messages, after those of floods queued
      // earlier.
      run.floods.emplace_back(flood, run.player, run.tick + 1);
    }
    void operator()(const Assets&) { host.send(run, run.assets.list(host.asset_folder)); }
    // Switches the whole Host, so one client's step changes it for the others too, and each later
    // joiner runs the step again.
    void operator()(const AuthoritySwitch& authority) { host.authority = authority.on; }
    // The grab, release, freeze and weld steps just send their message; the authority rules are
    // not told of them.
    void operator()(const Grabbed& grabbed) {
      host.send(run, ServerMessage::ObjectGrabbed{grabbed.object, resolve(run, grabbed.player)});
    }
    void operator()(const Released& released) {
      host.send(run, ServerMessage::ObjectReleased{released.object});
    }
    void operator()(const Frozen& frozen) {
      host.send(run, ServerMessage::ObjectFrozen{frozen.object, frozen.frozen});
    }
    void operator()(const Weld& weld) {
      host.send(run,
                ServerMessage::WeldCreated{protocol::WeldId{weld.id}, weld.first, weld.second});
    }
    void operator()(const Metrics& metrics) {
      protocol::ServerPerformanceMetrics sample;
      sample.tick_duration_us = metrics.tick_us;
      // Derived from tick_us in whole numbers: 8000 gives a maximum of 12000, physics 4000,
      // network 2000 and broadcast 1000.
      sample.tick_duration_max_us = metrics.max_us.value_or(metrics.tick_us * 3 / 2);
      sample.physics_duration_us = metrics.tick_us / 2;
      sample.network_duration_us = metrics.tick_us / 4;
      sample.broadcast_duration_us = metrics.tick_us / 8;
      // The 1 is the client's own player; other real players are not counted. Two scripted players
      // and five objects give 3 players and 8 bodies.
      sample.player_count = static_cast<std::uint32_t>(run.players.size() + 1);
      sample.world_object_count = static_cast<std::uint32_t>(run.objects.size());
      sample.physics_body_count = sample.world_object_count + sample.player_count;
      sample.entity_count = sample.physics_body_count;
      sample.uptime_secs = host.now;
      sample.current_tick = host.server_tick;
      sample.target_tick_rate = metrics.target_rate;
      sample.actual_tick_rate = metrics.target_rate;
      host.send(run, ServerMessage::ServerMetrics{std::move(sample)});
    }
    void operator()(const Mount& mount) {
      host.send(run,
                ServerMessage::PlayerMounted{resolve(run, mount.player), mount.object, mount.seat});
    }
    void operator()(const Dismount& dismount) {
      host.send(run,
                ServerMessage::PlayerDismounted{resolve(run, dismount.player), dismount.object});
    }
    void operator()(const Cigarette& cigarette) {
      host.send(run, ServerMessage::PlayerActionBroadcast{resolve(run, cigarette.player),
                                                          cigarette.action});
    }
    void operator()(const Animation& animation) {
      host.send(run, ServerMessage::PlayerAnimationStateSync{resolve(run, animation.player),
                                                             animation.state});
    }

    std::uint64_t next_tick(std::optional<std::uint64_t> chosen) {
      return host.next_tick(run, chosen);
    }
  };

  void run_step(Playthrough& run, const Step& step) {
    std::visit(Runner{*this, run}, step.command);
  }

  // Every step and repeat whose time has come, in file order, then one tick of walking.
  void advance(Playthrough& run) {
    // This is 0 in the call from on_join(), so steps at time 0 run right at the join.
    double t = now - run.joined_at;
    const auto& steps = scenario.steps;
    // Stops at the first step not yet due, so the steps must be sorted by time: an early step
    // behind a later one would wait for it.
    while (run.next_step < steps.size() && steps[run.next_step].at <= t) {
      const Step& step = steps[run.next_step++];
      run_step(run, step);
      // A step at 0.5 with every=1 runs once above, then from the repeats at 1.5, 2.5 and so on.
      if (step.every) run.repeats.push_back({&step, step.at + *step.every});
      // A disconnect ends the run; the playthrough goes when the server reports it.
      if (std::holds_alternative<Disconnect>(step.command)) return;
    }
    // A long tick catches up: with next_at 1.5, an interval of 1 and t at 3.6 the step runs three
    // times. Adding to next_at rather than to t keeps the times from drifting. The interval must
    // be more than 0 or this would not end; the parser refuses every=0.
    for (auto& repeat : run.repeats) {
      for (; repeat.next_at <= t; repeat.next_at += *repeat.step->every)
        run_step(run, *repeat.step);
    }
    // Comes after the steps, so a walk that starts in this tick is on its circle before the tick
    // ends.
    walk(run, t);
    run.assets.step(now, asset_link(run));
    flood(run);
  }

  // Sends each running flood's next messages while their channel has room for them: more would
  // end the connection at this end. A message larger than the channel ever holds is sent all
  // the same, and ends it.
  void flood(Playthrough& run) {
    // Floods run one after another: the front one must run dry before the next begins.
    while (!run.floods.empty()) {
      auto* connection = server.connection_layer().connection(run.client_id);
      if (!connection) return;
      // A message that did not fit is kept and tried first in the next tick; asking next() again
      // would skip it.
      if (!run.pending_flood_message) {
        auto message = run.floods.front().next();
        if (!message) {
          run.floods.erase(run.floods.begin());
          continue;
        }
        run.pending_flood_message.emplace(
            protocol::channel_for(*message),
            protocol::expect_serialized_message(protocol::serialize_message(*message)));
      }
      auto& [channel, bytes] = *run.pending_flood_message;
      // The largest message the channel can take when empty. If this is 900, a 400-byte message
      // waits while 300 bytes are free, but a 950-byte one goes out at once, since waiting would
      // not help it.
      const std::size_t largest =
          connection->config().channels.at(channel).memory_limit - engine::net::kMessageOverhead;
      if (bytes.size() > connection->channel_available_memory(channel) && bytes.size() <= largest)
        return;  // full: next tick
      // The bytes are given away here, so the slot is cleared whether or not the send worked;
      // kept, it could send an emptied vector next time.
      const bool sent = server.send_raw(run.client_id, channel, std::move(bytes));
      run.pending_flood_message.reset();
      if (!sent) return;
    }
  }

  AssetLink asset_link(Playthrough& run) {
    // The lambdas hold the client id, not the run, and look up the connection on each call; once
    // it is gone, the free memory reads as 0.
    const std::uint64_t client = run.client_id;
    return AssetLink{
        [this, client](const ServerMessage& message) { server.send(client, message); },
        [this, client]() -> std::size_t {
          auto* connection = server.connection_layer().connection(client);
          return connection ? connection->channel_available_memory(protocol::kAssetChannel) : 0;
        },
        [this, client] { server.disconnect(client); }};
  }

  // One delta with one tick carries all the walkers. If nobody walks, nothing is sent and the tick
  // stays as it is.
  void walk(Playthrough& run, double t) {
    ServerMessage::StateDelta delta;
    for (auto& [id, player] : run.players) {
      if (!player.walk) continue;
      const Walk& circle = *player.walk;
      // One turn in each period: with a period of 4, one second after the start the angle is a
      // quarter turn and the player is at the center plus the radius along z.
      double angle = 2.0 * std::numbers::pi * (t - player.walk_started) / circle.period;
      player.position = {circle.center.x + circle.radius * static_cast<float>(std::cos(angle)),
                         circle.center.y,
                         circle.center.z + circle.radius * static_cast<float>(std::sin(angle))};
      // Facing along the circle: forward (-Z turned by yaw) is the direction of motion.
      player.yaw = static_cast<float>(std::atan2(std::sin(angle), -std::cos(angle)));
      delta.players.push_back(player_state(id, player));
    }
    if (delta.players.empty()) return;
    delta.tick = ++run.tick;
    send(run, std::move(delta));
  }

  // Every joined client's world; a state delta told to all takes each client's next tick.
  SharedWorld shared_world() {
    // Holds plain pointers into playthroughs, so it is made anew for each use: a leave would make
    // one dangle, and a join would be missed.
    SharedWorld world;
    for (auto& [client, run] : playthroughs) world.copies.push_back(&run.objects);
    world.broadcast = [this](const ServerMessage& message) {
      for (auto& [client, run] : playthroughs) {
        // Copied for each client because the ticks differ: the same delta may be 51 for one and
        // 230 for another.
        ServerMessage copy = message;
        if (auto* delta = std::get_if<ServerMessage::StateDelta>(&copy.value))
          delta->tick = ++run.tick;
        server.send(client, copy);
      }
    };
    return world;
  }

  // ---- real players ----
  void on_message(const ReceivedMessage& received) {
    if (!received.message) {
      engine::log::warn(kLog, "Client {} sent {} bytes that do not decode", received.client_id,
                        received.bytes.size());
      return;
    }
    const auto& value = received.message->value;
    engine::log::debug(kLog, "Client {} sent variant {} on channel {}", received.client_id,
                       value.index(), received.channel);
    // Must come before the lookup below, as a joining client has no playthrough yet. Other
    // messages from a client that has not joined are dropped.
    if (const auto* join = std::get_if<protocol::ClientMessage::JoinRequest>(&value)) {
      on_join(received.client_id, join->player_name);
      return;
    }
    auto self = playthroughs.find(received.client_id);
    if (self == playthroughs.end()) return;
    if (const auto* chat = std::get_if<protocol::ClientMessage::ChatSend>(&value)) {
      engine::log::info(kLog, "[Chat] {}: {}", self->second.name, chat->text);
      // The sender gets its own chat back as well, unlike cigarette actions and state updates.
      for (auto& [client, run] : playthroughs)
        send(run, ServerMessage::ChatBroadcast{self->second.player, chat->text});
    } else if (const auto* smoke =
                   std::get_if<protocol::ClientMessage::CigaretteActionRequest>(&value)) {
      for (auto& [client, run] : playthroughs)
        if (client != received.client_id)
          send(run, ServerMessage::PlayerActionBroadcast{self->second.player, smoke->action});
    } else if (const auto* request = std::get_if<protocol::ClientMessage::AssetRequest>(&value)) {
      self->second.assets.request(request->asset_id, asset_folder, now);
    } else if (const auto* update =
                   std::get_if<protocol::ClientMessage::PlayerStateUpdate>(&value)) {
      protocol::PlayerState state = update->state;
      // The id given at the join replaces whatever the client put in its state.
      state.id = self->second.player;
      for (auto& [client, run] : playthroughs)
        if (client != received.client_id)
          send(run, ServerMessage::StateDelta{++run.tick, {state}, {}});
    } else if (authority) {
      // The remaining kinds of message have an effect only while authority is on.
      rules.handle(shared_world(), self->second.player, *received.message);
    }
  }

  void on_join(std::uint64_t client_id, const std::string& name) {
    if (playthroughs.contains(client_id)) {
      engine::log::warn(kLog, "Client {} sent a second join request; ignored", client_id);
      return;
    }
    Playthrough run;
    run.client_id = client_id;
    run.player = new_player_id();
    run.name = name;
    run.joined_at = now;
    engine::log::info(kLog, "{} joined as player {}", name, run.player.value);
    // Map nodes do not move, so this reference holds for the rest of the join.
    Playthrough& joined = playthroughs.emplace(client_id, std::move(run)).first->second;
    // Runs before the introductions, so a welcome at time 0 reaches the client before it hears of
    // other players.
    advance(joined);
    for (auto& [other_client, other] : playthroughs) {
      if (other_client == client_id) continue;
      send(other, ServerMessage::PlayerJoined{joined.player, joined.name, {0.2f, 0.6f, 1.0f}});
      send(joined, ServerMessage::PlayerJoined{other.player, other.name, {0.2f, 0.6f, 1.0f}});
    }
  }

  void on_disconnect(const engine::net::ServerEvent& event) {
    engine::log::info(kLog, "Client {} disconnected: {}", event.client_id,
                      event.reason ? engine::net::to_string(*event.reason) : "unknown");
    auto left = playthroughs.find(event.client_id);
    if (left == playthroughs.end()) return;
    // Copied out before the erase. The run goes first so that neither the loop below nor
    // shared_world() still includes the player who left.
    PlayerId player = left->second.player;
    playthroughs.erase(left);
    for (auto& [client, run] : playthroughs) send(run, ServerMessage::PlayerLeft{player});
    if (authority) rules.player_left(shared_world(), player);
  }
};

ScriptedServer::ScriptedServer(std::unique_ptr<Host> host) : host_(std::move(host)) {
  // The callbacks hold the Host's address and not `this`, because a ScriptedServer can be moved
  // while its Host stays put.
  Host* self = host_.get();
  host_->server.on_message(
      [self](TestServer&, const ReceivedMessage& received) { self->on_message(received); });
  host_->server.on_disconnect(
      [self](TestServer&, const engine::net::ServerEvent& event) { self->on_disconnect(event); });
  host_->server.on_connect([](TestServer&, std::uint64_t client_id) {
    engine::log::info(kLog, "Client {} connected", client_id);
  });
}

// Defaulted here and not in the header, where Host is incomplete and unique_ptr could not destroy
// it.
ScriptedServer::ScriptedServer(ScriptedServer&&) noexcept = default;
ScriptedServer& ScriptedServer::operator=(ScriptedServer&&) noexcept = default;
ScriptedServer::~ScriptedServer() = default;

// If the transport does not start, its error is returned and the scenario is dropped. Otherwise
// the callbacks are in place before the caller can take the first step().
std::expected<ScriptedServer, std::error_code> ScriptedServer::start(scenario::Scenario scenario,
                                                                     engine::net::Address address,
                                                                     std::size_t max_clients) {
  auto server = TestServer::start(address, max_clients);
  if (!server) return std::unexpected(server.error());
  return ScriptedServer(std::make_unique<Host>(std::move(*server), std::move(scenario)));
}

void ScriptedServer::step(engine::net::Duration elapsed) {
  // The clock moves first, so a step at 0.5 runs in the tick that reaches 0.5. The transport goes
  // last: it sends what this tick made, and the joins and leaves it reports change playthroughs
  // after the loop over them has ended.
  host_->now += seconds(elapsed);
  ++host_->server_tick;
  for (auto& [client, run] : host_->playthroughs) host_->advance(run);
  if (host_->authority) host_->rules.step(host_->shared_world());
  host_->server.step(elapsed);
}

// Sets the same flag as the scenario's own switch, so the later of the two wins.
void ScriptedServer::set_authority(bool on) {
  host_->authority = on;
}

// The folder is handed over with each assets step and each asset request, so a change counts from
// the next one on.
void ScriptedServer::serve_assets_from(std::filesystem::path folder) {
  host_->asset_folder = std::move(folder);
}

engine::net::Address ScriptedServer::address() const {
  return host_->server.address();
}

TestServer& ScriptedServer::transport() {
  return host_->server;
}

// Looks at joined clients; a flood goes with its client's run when that client disconnects.
bool ScriptedServer::flooding() const {
  for (const auto& [client, run] : host_->playthroughs)
    if (!run.floods.empty() || run.pending_flood_message) return true;
  return false;
}

// A client that is connected but has not joined has no id yet and gives nullopt.
std::optional<PlayerId> ScriptedServer::player_of(std::uint64_t client_id) const {
  auto found = host_->playthroughs.find(client_id);
  if (found == host_->playthroughs.end()) return std::nullopt;
  return found->second.player;
}

}  // namespace test
