#pragma once
// The server end of the connection layer: it answers handshakes, keeps one Connection per
// client, and reports clients that connect and disconnect.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/challenge_issuer.hpp"
#include "engine/net/connection.hpp"
#include "engine/net/datagram_socket.hpp"
#include "engine/net/handshake_limiter.hpp"
#include "engine/net/packet.hpp"

namespace engine::net {

struct ServerConfig {
  std::uint64_t protocol_id = 0;
  std::size_t max_clients = 64;
  // Clients one host (an IPv4 address, an IPv6 /64) may have connected at once, so that one
  // host completing handshakes from many ports cannot take every slot. Generous, since
  // players behind one NAT share an address.
  std::size_t max_clients_per_host = 8;
  ConnectionConfig connection;
};

struct ServerEvent {
  enum class Kind { ClientConnected, ClientDisconnected };
  Kind kind;
  std::uint64_t client_id = 0;
  std::optional<DisconnectReason> reason;  // for ClientDisconnected
};

class Server {
 public:
  Server(std::unique_ptr<DatagramSocket> socket, ServerConfig config);

  // Receives waiting datagrams (at most kUpdateReceiveBudget, and from one client at most
  // twice what it may send in a tick: the rest of that client's are dropped), answers
  // handshakes and checks time-outs.
  void update(Duration now);
  // Sends every connection's packets and the disconnect notices of closed connections.
  void send_packets(Duration now);
  std::optional<ServerEvent> next_event();

  std::vector<std::uint64_t> client_ids() const;
  bool is_connected(std::uint64_t client_id) const;
  // nullptr when no client with this id is connected.
  Connection* connection(std::uint64_t client_id);
  std::optional<Address> client_address(std::uint64_t client_id) const;
  bool send_message(std::uint64_t client_id, std::uint8_t channel,
                    std::vector<std::uint8_t> message);
  std::optional<std::vector<std::uint8_t>> receive_message(std::uint64_t client_id,
                                                           std::uint8_t channel);
  // Ends a client's connection and tells it at once.
  void disconnect(std::uint64_t client_id);
  void disconnect_all();

  Address local_address() const { return socket_->local_address(); }
  std::uint64_t dropped_datagrams() const { return dropped_datagrams_; }
  std::vector<std::string> take_errors() { return std::move(errors_); }

 private:
  struct Peer {
    std::uint64_t client_id;
    std::uint64_t token;
    Connection connection;
    ReceiveBudget taken_this_update{};
  };
  void handle(const Address& from, std::span<const std::uint8_t> datagram, Duration now);
  bool within_budget(Peer& peer, std::size_t datagram_size) const;
  bool handle_handshake(const Address& from, Peer* peer, const Packet& packet, Duration now);
  void send(const Address& to, std::span<const std::uint8_t> datagram);
  void deny(const Address& to, std::uint64_t client_id, DisconnectReason reason);
  std::optional<DisconnectReason> refusal(const Address& from, std::uint64_t client_id) const;
  void add_peer(const Address& from, std::uint64_t client_id, std::uint64_t token, Duration now);
  void remove_closed();
  Peer* peer_at(const Address& address);

  std::unique_ptr<DatagramSocket> socket_;
  ServerConfig config_;
  std::unordered_map<Address, Peer, AddressHash> peers_;
  std::unordered_map<std::uint64_t, Address> addresses_;  // by client id
  std::map<Address::HostKey, std::size_t> clients_per_host_;
  ChallengeIssuer challenges_;
  HandshakeLimiter limiter_;
  std::deque<ServerEvent> events_;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::string> errors_;
  std::uint64_t dropped_datagrams_ = 0;
};

}  // namespace engine::net
