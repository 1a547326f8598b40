/*
 * Drives the client's side of a connection as a small state machine: request, response, connected,
 * closed. In each tick `update` passes received datagrams to `handle` and checks the clocks, then
 * `send_packets` sends what the current state calls for. The caller's Connection holds the
 * messages and the disconnect reason, which this class reads to decide when to close and what to
 * tell the server. `challenge_` links the two halves: `handle` stores it, and later packets carry
 * it or are matched against it.
 */
#include "engine/net/client_transport.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/net/packet.hpp"

namespace engine::net {

std::expected<ClientTransport, std::string> ClientTransport::create(
    std::unique_ptr<DatagramSocket> socket, ClientAuthentication authentication, Duration now) {
  if (!socket) return std::unexpected("no socket");
  if (socket->local_address().family() != authentication.server_address.family())
    return std::unexpected(fmt::format("socket {} cannot reach server {}",
                                       socket->local_address().to_string(),
                                       authentication.server_address.to_string()));
  return ClientTransport(std::move(socket), authentication, now);
}

// Backdating the last send by one interval lets the first `send_packets` send the request without
// waiting.
ClientTransport::ClientTransport(std::unique_ptr<DatagramSocket> socket,
                                 ClientAuthentication authentication, Duration now)
    : socket_(std::move(socket)),
      authentication_(authentication),
      started_(now),
      now_(now),
      last_handshake_sent_(now - kHandshakeResendInterval),
      buffer_(kMaxPacketSize + 1) {}

void ClientTransport::update(Duration now, Connection& connection) {
  now_ = now;
  // The server may send bytes_per_tick in each of its updates, which need not keep step with
  // ours; beyond that it waits for our next update.
  ReceiveBudget budget = kUpdateReceiveBudget;
  budget.bytes = std::min(budget.bytes, 2 * connection.config().bytes_per_tick);
  auto error = receive_waiting(*socket_, buffer_, budget, [&](const Address& from, auto datagram) {
    if (from == authentication_.server_address)
      handle(datagram, now, connection);
    else
      ++dropped_datagrams_;
  });
  if (error) errors_.push_back(fmt::format("receive failed: {}", error->message()));
  bool handshaking = state_ == State::SendingRequest || state_ == State::SendingResponse;
  // The limit runs from construction, not from the latest challenge, so repeated challenges cannot
  // prolong the handshake. Going straight to Closed means that `close` sends no notice.
  if (handshaking && now - started_ > kHandshakeTimeout) {
    connection.set_disconnected(DisconnectReason::HandshakeTimedOut);
    state_ = State::Closed;
  }
  connection.update(now);
  auto reason = connection.disconnect_reason();
  // The reason stays set after the end, so without this flag later updates would report it again.
  if (reason && !reported_end_) {
    reported_end_ = true;
    if (reason != DisconnectReason::DisconnectedByApplication)
      errors_.push_back(fmt::format("connection ended: {}", to_string(*reason)));
  }
}

void ClientTransport::handle(std::span<const std::uint8_t> datagram, Duration now,
                             Connection& connection) {
  auto packet = decode_packet(datagram);
  if (!packet) {
    ++dropped_datagrams_;
    return;
  }
  bool handshaking = state_ == State::SendingRequest || state_ == State::SendingResponse;
  bool session = (state_ == State::SendingResponse || state_ == State::Connected);
  // A challenge is also taken while responses are going out, and the latest one replaces the old.
  // Once connected it is ignored, because `challenge_` is then the session token.
  if (auto* challenge = std::get_if<Challenge>(&*packet);
      challenge && handshaking && challenge->client_id == authentication_.client_id) {
    challenge_ = challenge->challenge;
    state_ = State::SendingResponse;
    last_handshake_sent_ = now - kHandshakeResendInterval;  // answer in this update's send
    return;
  }
  if (auto* accepted = std::get_if<Accepted>(&*packet);
      accepted && state_ == State::SendingResponse && accepted->token == challenge_) {
    state_ = State::Connected;
    connection.set_connected(now);
    return;
  }
  // A denial is matched by client id, not by token, so it is heeded only during the handshake.
  if (auto* denied = std::get_if<Denied>(&*packet);
      denied && handshaking && denied->client_id == authentication_.client_id) {
    auto reason = disconnect_reason_from_byte(denied->reason);
    connection.set_disconnected(reason.value_or(DisconnectReason::ProtocolError));
    state_ = State::Closed;
    return;
  }
  if (auto* payload = std::get_if<Payload>(&*packet);
      payload && session && payload->token == challenge_) {
    // The acceptance may have been lost; a payload with our token proves it happened.
    if (state_ == State::SendingResponse) {
      state_ = State::Connected;
      connection.set_connected(now);
    }
    connection.process_packet(payload->body, now);
    return;
  }
  if (auto* notice = std::get_if<DisconnectNotice>(&*packet);
      notice && session && notice->token == challenge_) {
    connection.set_disconnected(DisconnectReason::DisconnectedByPeer);
    state_ = State::Closed;
    return;
  }
  // Whatever fits no branch in the current state ends here, including a repeated acceptance after
  // connecting.
  ++dropped_datagrams_;
}

void ClientTransport::send(std::span<const std::uint8_t> datagram) {
  if (auto sent = socket_->send_to(authentication_.server_address, datagram); !sent)
    errors_.push_back(fmt::format("send to {} failed: {}",
                                  authentication_.server_address.to_string(),
                                  sent.error().message()));
}

void ClientTransport::close(Connection& connection) {
  if (state_ == State::Closed) return;
  auto reason = connection.disconnect_reason();
  bool peer_knows =
      reason == DisconnectReason::DisconnectedByPeer || reason == DisconnectReason::ServerFull ||
      reason == DisconnectReason::WrongProtocol || reason == DisconnectReason::ClientIdInUse ||
      reason == DisconnectReason::TooManyFromHost;
  // The notice needs the token, so nothing is sent while still requesting. Several copies go out
  // because UDP may lose any of them; the Closed state keeps a later call from sending more.
  if (!peer_knows && (state_ == State::Connected || state_ == State::SendingResponse)) {
    auto notice = encode_packet(DisconnectNotice{
        challenge_, static_cast<std::uint8_t>(reason.value_or(DisconnectReason::ProtocolError))});
    for (int i = 0; i < kDisconnectNoticeCount; ++i) send(notice);
  }
  state_ = State::Closed;
}

void ClientTransport::send_packets(Duration now, Connection& connection) {
  // An end that arises inside the connection, such as a time-out or a memory limit, reaches the
  // server through this call, so `send_packets` must still be called afterwards.
  if (connection.is_disconnected()) {
    close(connection);
    return;
  }
  if (state_ == State::Connected) {
    connection.write_packets(now, challenge_, [this](auto datagram) { send(datagram); });
    return;
  }
  // Handshake packets are repeated at this interval until the state changes, since a packet or its
  // answer may be lost.
  if (now - last_handshake_sent_ < kHandshakeResendInterval) return;
  last_handshake_sent_ = now;
  if (state_ == State::SendingRequest)
    send(encode_packet(ConnectionRequest{authentication_.protocol_id, authentication_.client_id}));
  else if (state_ == State::SendingResponse)
    send(encode_packet(
        ChallengeResponse{authentication_.protocol_id, authentication_.client_id, challenge_}));
}

void ClientTransport::disconnect(Connection& connection) {
  // This comes first because `close` reads the reason, and would put ProtocolError in the notice
  // if none were set.
  connection.disconnect();
  close(connection);
}

}  // namespace engine::net
