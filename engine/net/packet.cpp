/*
 * Converts between the typed packets and their datagrams. Each datagram is a kind byte, a 64-bit
 * field and whatever else its kind needs. encode_packet visits the variant to write it, and
 * decode_packet checks the length for each kind before it builds a packet, so a handler gets only
 * complete fields.
 */
#include "engine/net/packet.hpp"

#include "engine/net/overloaded.hpp"
#include "engine/net/timing.hpp"
#include "engine/net/wire.hpp"

namespace engine::net {
namespace {

// These values go on the wire, so both ends must agree on them. Numbering starts at 1, which
// leaves a leading zero byte without a kind.
enum class Kind : std::uint8_t {
  ConnectionRequest = 1,
  Challenge,
  ChallengeResponse,
  Accepted,
  Denied,
  Payload,
  DisconnectNotice,
};

}  // namespace

// Writes 1 + 8 bytes, which must stay equal to kPayloadHeaderSize because decode_packet cuts the
// body off at that offset.
void begin_payload(std::vector<std::uint8_t>& out, std::uint64_t token) {
  ByteWriter writer(out);
  writer.u8(static_cast<std::uint8_t>(Kind::Payload));
  writer.u64(token);
}

std::vector<std::uint8_t> encode_packet(const Packet& packet) {
  std::vector<std::uint8_t> out;
  ByteWriter writer(out);
  std::visit(Overloaded{
                 [&](const ConnectionRequest& p) {
                   writer.u8(static_cast<std::uint8_t>(Kind::ConnectionRequest));
                   writer.u64(p.protocol_id);
                   writer.u64(p.client_id);
                   // The fields take 1 + 8 + 8 = 17 bytes and zeros fill the rest up to 256. The
                   // Challenge sent in answer is only 17 bytes.
                   out.resize(kHandshakeRequestSize, 0);
                 },
                 [&](const Challenge& p) {
                   writer.u8(static_cast<std::uint8_t>(Kind::Challenge));
                   writer.u64(p.client_id);
                   writer.u64(p.challenge);
                 },
                 [&](const ChallengeResponse& p) {
                   writer.u8(static_cast<std::uint8_t>(Kind::ChallengeResponse));
                   writer.u64(p.protocol_id);
                   writer.u64(p.client_id);
                   writer.u64(p.challenge);
                   out.resize(kHandshakeRequestSize, 0);
                 },
                 [&](const Accepted& p) {
                   writer.u8(static_cast<std::uint8_t>(Kind::Accepted));
                   writer.u64(p.token);
                 },
                 [&](const Denied& p) {
                   writer.u8(static_cast<std::uint8_t>(Kind::Denied));
                   writer.u64(p.client_id);
                   writer.u8(p.reason);
                 },
                 [&](const Payload& p) {
                   begin_payload(out, p.token);
                   writer.bytes(p.body);
                 },
                 [&](const DisconnectNotice& p) {
                   writer.u8(static_cast<std::uint8_t>(Kind::DisconnectNotice));
                   writer.u64(p.token);
                   writer.u8(p.reason);
                 },
             },
             packet);
  return out;
}

std::optional<Packet> decode_packet(std::span<const std::uint8_t> datagram) {
  if (datagram.size() > kMaxPacketSize) return std::nullopt;
  ByteReader reader(datagram);
  auto kind = reader.u8();
  if (!kind) return std::nullopt;
  // All kinds have a 64-bit field here, so it is read once before the switch. An unknown kind
  // matches no case and ends at the final nullopt.
  auto a = reader.u64();
  if (!a) return std::nullopt;
  switch (static_cast<Kind>(*kind)) {
    case Kind::ConnectionRequest: {
      auto b = reader.u64();
      // Only the total size is checked; the content of the padding is ignored.
      if (!b || datagram.size() != kHandshakeRequestSize) return std::nullopt;
      return ConnectionRequest{*a, *b};
    }
    case Kind::Challenge: {
      auto b = reader.u64();
      if (!b || !reader.empty()) return std::nullopt;
      return Challenge{*a, *b};
    }
    case Kind::ChallengeResponse: {
      auto b = reader.u64();
      auto c = reader.u64();
      if (!b || !c || datagram.size() != kHandshakeRequestSize) return std::nullopt;
      return ChallengeResponse{*a, *b, *c};
    }
    case Kind::Accepted:
      if (!reader.empty()) return std::nullopt;
      return Accepted{*a};
    case Kind::Denied: {
      auto reason = reader.u8();
      if (!reason || !reader.empty()) return std::nullopt;
      // The reason stays a raw byte here; disconnect_reason_from_byte is what checks its range.
      return Denied{*a, *reason};
    }
    case Kind::Payload:
      // The two reads above consumed nine bytes, so the offset cannot pass the end. The body may
      // be empty, and it is valid only as long as the datagram's storage.
      return Payload{*a, datagram.subspan(kPayloadHeaderSize)};
    case Kind::DisconnectNotice: {
      auto reason = reader.u8();
      if (!reason || !reader.empty()) return std::nullopt;
      return DisconnectNotice{*a, *reason};
    }
  }
  return std::nullopt;
}

}  // namespace engine::net
