#pragma once
// The datagrams of the connection layer: the handshake, payloads and disconnect notices.
//
// Handshake: the client sends ConnectionRequest (protocol id, client id); the server answers with
// a random Challenge, which the client echoes in ChallengeResponse; the server then accepts or
// denies. A spoofed source address never sees the challenge, so it cannot open a connection.
// Requests are padded to kHandshakeRequestSize so that no answer is larger than its question.
// After the handshake every packet carries the challenge as the session token, and packets with
// a wrong token are dropped.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace engine::net {

inline constexpr std::size_t kHandshakeRequestSize = 256;

struct ConnectionRequest {
  std::uint64_t protocol_id = 0;
  std::uint64_t client_id = 0;
};
struct Challenge {
  std::uint64_t client_id = 0;
  std::uint64_t challenge = 0;
};
struct ChallengeResponse {
  std::uint64_t protocol_id = 0;
  std::uint64_t client_id = 0;
  std::uint64_t challenge = 0;
};
struct Accepted {
  std::uint64_t token = 0;
};
struct Denied {
  std::uint64_t client_id = 0;
  std::uint8_t reason = 0;  // a DisconnectReason
};
struct Payload {
  std::uint64_t token = 0;
  std::span<const std::uint8_t> body;  // the connection's part, a view into the datagram
};
struct DisconnectNotice {
  std::uint64_t token = 0;
  std::uint8_t reason = 0;  // a DisconnectReason, as the sender sees it
};

using Packet = std::variant<ConnectionRequest, Challenge, ChallengeResponse, Accepted, Denied,
                            Payload, DisconnectNotice>;

std::vector<std::uint8_t> encode_packet(const Packet& packet);
// Writes the payload header; the connection appends its body.
void begin_payload(std::vector<std::uint8_t>& out, std::uint64_t token);
inline constexpr std::size_t kPayloadHeaderSize = 9;
// nullopt for anything malformed, including unpadded requests and datagrams longer than
// kMaxPacketSize (no end sends those).
std::optional<Packet> decode_packet(std::span<const std::uint8_t> datagram);

}  // namespace engine::net
