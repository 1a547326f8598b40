/*
 * Runs many clients over one datagram socket. Each received datagram is budgeted, decoded, then
 * matched to a connected peer by address and token or passed to the handshake. A peer is added
 * only after a client returns a valid challenge, and that challenge becomes its token. Three maps
 * (peers by address, addresses by client id, client counts by host) must change together, which
 * add_peer and remove_closed do. Closed connections stay in the maps until remove_closed sweeps
 * them, and the caller learns of arrivals and departures from the event queue.
 */
#include "engine/net/server.hpp"

#include <fmt/format.h>

#include "engine/net/overloaded.hpp"

namespace engine::net {
namespace {

// A client may send bytes_per_tick in each of its updates, and its updates need not keep
// step with ours.
constexpr std::size_t kPeerDatagramsPerUpdate = 2048;
constexpr std::size_t kPeerTicksPerUpdate = 2;

}  // namespace

// The spare byte lets a datagram above kMaxPacketSize show up as too long instead of being cut to
// an allowed length.
Server::Server(std::unique_ptr<DatagramSocket> socket, ServerConfig config)
    : socket_(std::move(socket)), config_(std::move(config)), buffer_(kMaxPacketSize + 1) {}

Server::Peer* Server::peer_at(const Address& address) {
  auto it = peers_.find(address);
  return it == peers_.end() ? nullptr : &it->second;
}

// The order matters: budgets start afresh before receiving, and connections are updated after it,
// so packets that were already waiting count before time-outs are checked. Closed peers go last.
void Server::update(Duration now) {
  for (auto& [address, peer] : peers_) peer.taken_this_update = {};
  auto error =
      receive_waiting(*socket_, buffer_, kUpdateReceiveBudget,
                      [&](const Address& from, auto datagram) { handle(from, datagram, now); });
  if (error) errors_.push_back(fmt::format("receive failed: {}", error->message()));
  for (auto& [address, peer] : peers_) peer.connection.update(now);
  remove_closed();
}

// Checked for the request and again for the response, since a challenge reserves nothing: other
// clients may take the id or the last slot in between.
std::optional<DisconnectReason> Server::refusal(const Address& from,
                                                std::uint64_t client_id) const {
  if (addresses_.contains(client_id)) return DisconnectReason::ClientIdInUse;
  if (peers_.size() >= config_.max_clients) return DisconnectReason::ServerFull;
  auto host = clients_per_host_.find(from.host_key());
  if (host != clients_per_host_.end() && host->second >= config_.max_clients_per_host)
    return DisconnectReason::TooManyFromHost;
  return std::nullopt;
}

// The caller must have checked that neither the address nor the client id is present. emplace
// would keep an existing entry, while the host count would still go up and the maps would
// disagree.
void Server::add_peer(const Address& from, std::uint64_t client_id, std::uint64_t token,
                      Duration now) {
  Peer& added =
      peers_.emplace(from, Peer{client_id, token, Connection(config_.connection)}).first->second;
  added.connection.set_connected(now);
  addresses_.emplace(client_id, from);
  ++clients_per_host_[from.host_key()];
  events_.push_back({ServerEvent::Kind::ClientConnected, client_id, {}});
}

// The limits are tested before this datagram is added, so the last one admitted may pass the byte
// limit. With bytes_per_tick at 1000 the limit is 2000: at 1999 bytes taken, a 500-byte datagram
// still passes and makes 2499, and the next is refused.
bool Server::within_budget(Peer& peer, std::size_t datagram_size) const {
  ReceiveBudget& taken = peer.taken_this_update;
  if (taken.datagrams >= kPeerDatagramsPerUpdate ||
      taken.bytes >= kPeerTicksPerUpdate * config_.connection.bytes_per_tick)
    return false;
  ++taken.datagrams;
  taken.bytes += datagram_size;
  return true;
}

// The budget comes before decoding, so a flooding peer costs little. Only packets that are neither
// payloads nor disconnect notices use up the handshake limiter, so it cannot hold back the traffic
// of connected clients.
void Server::handle(const Address& from, std::span<const std::uint8_t> datagram, Duration now) {
  Peer* peer = peer_at(from);
  if (peer && !within_budget(*peer, datagram.size())) {
    ++dropped_datagrams_;
    return;
  }
  auto packet = decode_packet(datagram);
  if (!packet) {
    ++dropped_datagrams_;
    return;
  }
  bool used = false;
  if (auto* payload = std::get_if<Payload>(&*packet)) {
    used = peer && peer->token == payload->token;
    if (used) peer->connection.process_packet(payload->body, now);
  } else if (auto* notice = std::get_if<DisconnectNotice>(&*packet)) {
    used = peer && peer->token == notice->token;
    // This only marks the connection. The peer stays in the map until the sweep that ends
    // update().
    if (used) peer->connection.set_disconnected(DisconnectReason::DisconnectedByPeer);
  } else if (limiter_.allow(from, now)) {
    used = handle_handshake(from, peer, *packet, now);
  }
  if (!used) ++dropped_datagrams_;
}

// Returns whether the packet had a use, which includes one answered with a denial. False makes
// handle() count it as dropped.
bool Server::handle_handshake(const Address& from, Peer* peer, const Packet& packet, Duration now) {
  return std::visit(
      Overloaded{
          [&](const ConnectionRequest& request) {
            if (peer) return peer->client_id == request.client_id;  // a late duplicate
            if (request.protocol_id != config_.protocol_id) {
              deny(from, request.client_id, DisconnectReason::WrongProtocol);
              return true;
            }
            if (auto reason = refusal(from, request.client_id)) {
              deny(from, request.client_id, *reason);
              return true;
            }
            // No peer exists yet. The client must send the challenge back, and it is verified
            // against the same address and client id.
            send(from, encode_packet(Challenge{request.client_id,
                                               challenges_.issue(from, request.client_id, now)}));
            return true;
          },
          [&](const ChallengeResponse& response) {
            if (peer) {
              // The acceptance was lost; say it again.
              if (peer->client_id != response.client_id || peer->token != response.challenge)
                return false;
              send(from, encode_packet(Accepted{peer->token}));
              return true;
            }
            if (response.protocol_id != config_.protocol_id ||
                !challenges_.verify(from, response.client_id, response.challenge, now))
              return false;
            if (auto reason = refusal(from, response.client_id)) {
              deny(from, response.client_id, *reason);
              return true;
            }
            add_peer(from, response.client_id, response.challenge, now);
            send(from, encode_packet(Accepted{response.challenge}));
            return true;
          },
          [](const auto&) { return false; },  // packets only a server sends
      },
      packet);
}

// A failed send is recorded for take_errors() and otherwise treated like a lost datagram, so one
// bad address does not stop the others.
void Server::send(const Address& to, std::span<const std::uint8_t> datagram) {
  if (auto sent = socket_->send_to(to, datagram); !sent)
    errors_.push_back(fmt::format("send to {} failed: {}", to.to_string(), sent.error().message()));
}

void Server::deny(const Address& to, std::uint64_t client_id, DisconnectReason reason) {
  send(to, encode_packet(Denied{client_id, static_cast<std::uint8_t>(reason)}));
}

// Undoes add_peer for each closed connection. Messages still waiting in the connection go with it,
// so receive_message() finds nothing afterwards.
void Server::remove_closed() {
  for (auto it = peers_.begin(); it != peers_.end();) {
    Peer& peer = it->second;
    if (!peer.connection.is_disconnected()) {
      ++it;
      continue;
    }
    auto reason = peer.connection.disconnect_reason();
    // A peer that left by itself or went silent gets no notice. Others get several copies, because
    // datagrams can be lost and the peer is forgotten here.
    if (reason != DisconnectReason::DisconnectedByPeer && reason != DisconnectReason::TimedOut) {
      auto notice = encode_packet(DisconnectNotice{
          peer.token, static_cast<std::uint8_t>(reason.value_or(DisconnectReason::ProtocolError))});
      for (int i = 0; i < kDisconnectNoticeCount; ++i) send(it->first, notice);
    }
    // The event, the id and the host key are read from the entry, so it has to be erased last.
    events_.push_back({ServerEvent::Kind::ClientDisconnected, peer.client_id, reason});
    addresses_.erase(peer.client_id);
    // Hosts without clients are erased, so the map does not grow with every host ever seen.
    if (auto host = clients_per_host_.find(it->first.host_key()); --host->second == 0)
      clients_per_host_.erase(host);
    it = peers_.erase(it);
  }
}

// Sweeping first sends the notices of connections closed since the last update and leaves only
// open ones to write packets.
void Server::send_packets(Duration now) {
  remove_closed();
  for (auto& [address, peer] : peers_) {
    const Address& to = address;
    peer.connection.write_packets(now, peer.token, [&](auto datagram) { send(to, datagram); });
  }
}

std::optional<ServerEvent> Server::next_event() {
  if (events_.empty()) return std::nullopt;
  ServerEvent event = events_.front();
  events_.pop_front();
  return event;
}

std::vector<std::uint64_t> Server::client_ids() const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, address] : addresses_) ids.push_back(id);
  return ids;
}

bool Server::is_connected(std::uint64_t client_id) const {
  return addresses_.contains(client_id);
}

// at() finds the peer because both maps change together. The pointer survives the arrival of other
// clients, but not the removal of this one, which update(), send_packets() and the disconnect
// calls can cause.
Connection* Server::connection(std::uint64_t client_id) {
  auto it = addresses_.find(client_id);
  return it == addresses_.end() ? nullptr : &peers_.at(it->second).connection;
}

std::optional<Address> Server::client_address(std::uint64_t client_id) const {
  auto it = addresses_.find(client_id);
  if (it == addresses_.end()) return std::nullopt;
  return it->second;
}

// False when the client is not connected or its connection refuses the message. A message moved in
// is not handed back.
bool Server::send_message(std::uint64_t client_id, std::uint8_t channel,
                          std::vector<std::uint8_t> message) {
  Connection* target = connection(client_id);
  return target && target->send_message(channel, std::move(message));
}

std::optional<std::vector<std::uint8_t>> Server::receive_message(std::uint64_t client_id,
                                                                 std::uint8_t channel) {
  Connection* source = connection(client_id);
  return source ? source->receive_message(channel) : std::nullopt;
}

void Server::disconnect(std::uint64_t client_id) {
  if (Connection* target = connection(client_id)) target->disconnect();
  remove_closed();
}

// Marks every connection first, so a single sweep sends all the notices.
void Server::disconnect_all() {
  for (auto& [address, peer] : peers_) peer.connection.disconnect();
  remove_closed();
}

}  // namespace engine::net
