#include "engine/net/server.hpp"

#include <fmt/format.h>

#include "engine/net/overloaded.hpp"
#include "engine/net/packet.hpp"
#include "engine/net/random.hpp"

namespace engine::net {
namespace {

// Handshakes in progress are kept for at most this many addresses; more requests wait.
constexpr std::size_t kMaxPendingChallenges = 1024;

}  // namespace

Server::Server(std::unique_ptr<DatagramSocket> socket, ServerConfig config)
    : socket_(std::move(socket)), config_(std::move(config)), buffer_(65536) {}

Server::Peer* Server::peer_at(const Address& address) {
  auto it = peers_.find(address);
  return it == peers_.end() ? nullptr : &it->second;
}

void Server::update(Duration now) {
  auto error = receive_all(
      *socket_, buffer_, [&](const Address& from, auto datagram) { handle(from, datagram, now); });
  if (error) errors_.push_back(fmt::format("receive failed: {}", error->message()));
  std::erase_if(pending_,
                [&](const auto& entry) { return now - entry.second.created > kHandshakeTimeout; });
  for (auto& [address, peer] : peers_) peer.connection.update(now);
  remove_closed();
}

std::optional<DisconnectReason> Server::refusal(std::uint64_t client_id) const {
  if (addresses_.contains(client_id)) return DisconnectReason::ClientIdInUse;
  if (peers_.size() >= config_.max_clients) return DisconnectReason::ServerFull;
  return std::nullopt;
}

void Server::handle(const Address& from, std::span<const std::uint8_t> datagram, Duration now) {
  auto packet = decode_packet(datagram);
  if (!packet) {
    ++dropped_datagrams_;
    return;
  }
  Peer* peer = peer_at(from);
  bool used = std::visit(
      Overloaded{
          [&](const ConnectionRequest& request) {
            if (peer) return peer->client_id == request.client_id;  // a late duplicate
            if (request.protocol_id != config_.protocol_id) {
              deny(from, request.client_id, DisconnectReason::WrongProtocol);
              return true;
            }
            if (auto reason = refusal(request.client_id)) {
              deny(from, request.client_id, *reason);
              return true;
            }
            auto pending = pending_.find(from);
            if (pending == pending_.end() || pending->second.client_id != request.client_id) {
              if (pending == pending_.end() && pending_.size() >= kMaxPendingChallenges)
                return false;
              pending_[from] = PendingChallenge{request.client_id, secure_random_u64(), now};
              pending = pending_.find(from);
            }
            send(from, encode_packet(Challenge{request.client_id, pending->second.challenge}));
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
            auto pending = pending_.find(from);
            if (pending == pending_.end() || pending->second.client_id != response.client_id ||
                pending->second.challenge != response.challenge ||
                response.protocol_id != config_.protocol_id)
              return false;
            pending_.erase(pending);
            if (auto reason = refusal(response.client_id)) {
              deny(from, response.client_id, *reason);
              return true;
            }
            Peer& added = peers_
                              .emplace(from, Peer{response.client_id, response.challenge,
                                                  Connection(config_.connection)})
                              .first->second;
            added.connection.set_connected(now);
            addresses_.emplace(response.client_id, from);
            events_.push_back({ServerEvent::Kind::ClientConnected, response.client_id, {}});
            send(from, encode_packet(Accepted{added.token}));
            return true;
          },
          [&](const Payload& payload) {
            if (!peer || peer->token != payload.token) return false;
            peer->connection.process_packet(payload.body, now);
            return true;
          },
          [&](const DisconnectNotice& notice) {
            if (!peer || peer->token != notice.token) return false;
            peer->connection.set_disconnected(DisconnectReason::DisconnectedByPeer);
            return true;
          },
          [](const auto&) { return false; },  // packets only a server sends
      },
      *packet);
  if (!used) ++dropped_datagrams_;
}

void Server::send(const Address& to, std::span<const std::uint8_t> datagram) {
  if (auto sent = socket_->send_to(to, datagram); !sent)
    errors_.push_back(fmt::format("send to {} failed: {}", to.to_string(), sent.error().message()));
}

void Server::deny(const Address& to, std::uint64_t client_id, DisconnectReason reason) {
  send(to, encode_packet(Denied{client_id, static_cast<std::uint8_t>(reason)}));
}

void Server::remove_closed() {
  for (auto it = peers_.begin(); it != peers_.end();) {
    Peer& peer = it->second;
    if (!peer.connection.is_disconnected()) {
      ++it;
      continue;
    }
    auto reason = peer.connection.disconnect_reason();
    if (reason != DisconnectReason::DisconnectedByPeer && reason != DisconnectReason::TimedOut) {
      auto notice = encode_packet(DisconnectNotice{
          peer.token, static_cast<std::uint8_t>(reason.value_or(DisconnectReason::ProtocolError))});
      for (int i = 0; i < kDisconnectNoticeCount; ++i) send(it->first, notice);
    }
    events_.push_back({ServerEvent::Kind::ClientDisconnected, peer.client_id, reason});
    addresses_.erase(peer.client_id);
    it = peers_.erase(it);
  }
}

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

Connection* Server::connection(std::uint64_t client_id) {
  auto it = addresses_.find(client_id);
  return it == addresses_.end() ? nullptr : &peers_.at(it->second).connection;
}

std::optional<Address> Server::client_address(std::uint64_t client_id) const {
  auto it = addresses_.find(client_id);
  if (it == addresses_.end()) return std::nullopt;
  return it->second;
}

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

void Server::disconnect_all() {
  for (auto& [address, peer] : peers_) peer.connection.disconnect();
  remove_closed();
}

}  // namespace engine::net
