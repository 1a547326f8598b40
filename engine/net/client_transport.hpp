#pragma once
// The client end of the connection layer: it owns the socket, runs the handshake with the
// server, and moves the connection's packets; datagrams from any other address are dropped.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/connection.hpp"
#include "engine/net/datagram_socket.hpp"

namespace engine::net {

// No token and no encryption: the server learns the client id from the request alone.
struct ClientAuthentication {
  std::uint64_t protocol_id = 0;
  std::uint64_t client_id = 0;
  Address server_address;
};

class ClientTransport {
 public:
  // Fails when the socket cannot reach the server's address family.
  static std::expected<ClientTransport, std::string> create(std::unique_ptr<DatagramSocket> socket,
                                                            ClientAuthentication authentication,
                                                            Duration now);

  // Receives waiting datagrams (at most kUpdateReceiveBudget, and twice what the server may
  // send in a tick), advances the handshake and checks time-outs.
  void update(Duration now, Connection& connection);
  // Sends handshake packets, the connection's packets, or disconnect notices.
  void send_packets(Duration now, Connection& connection);
  // Ends the connection and tells the server at once.
  void disconnect(Connection& connection);

  // The `now` of the latest update.
  Duration now() const { return now_; }
  // Socket errors, and the end of the connection for any reason but the application's request,
  // since the previous call, as text.
  std::vector<std::string> take_errors() { return std::move(errors_); }
  std::uint64_t client_id() const { return authentication_.client_id; }
  // The token that marks this session's packets once the server has answered. It travels in
  // the clear, so it proves nothing alone: packets count only from the server's address.
  std::uint64_t session_token() const { return challenge_; }
  const Address& server_address() const { return authentication_.server_address; }
  Address local_address() const { return socket_->local_address(); }
  // Datagrams dropped for their source address or their content.
  std::uint64_t dropped_datagrams() const { return dropped_datagrams_; }

 private:
  enum class State { SendingRequest, SendingResponse, Connected, Closed };
  ClientTransport(std::unique_ptr<DatagramSocket> socket, ClientAuthentication authentication,
                  Duration now);
  void handle(std::span<const std::uint8_t> datagram, Duration now, Connection& connection);
  void send(std::span<const std::uint8_t> datagram);
  void close(Connection& connection);

  std::unique_ptr<DatagramSocket> socket_;
  ClientAuthentication authentication_;
  State state_ = State::SendingRequest;
  Duration started_;
  Duration now_;
  bool reported_end_ = false;
  Duration last_handshake_sent_;
  std::uint64_t challenge_ = 0;  // also the session token once connected
  std::vector<std::uint8_t> buffer_;
  std::vector<std::string> errors_;
  std::uint64_t dropped_datagrams_ = 0;
};

}  // namespace engine::net
