#pragma once
// Server-query datagrams, sent over plain UDP outside the game connection: a 5-byte header
// (the magic "QRVL", then a kind byte) and, in a reply, the server's details.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "src/protocol/record_fields.hpp"
#include "src/protocol/wire_error.hpp"

namespace quarvel::protocol {

inline constexpr std::uint8_t kQueryMagic[4] = {'Q', 'R', 'V', 'L'};
inline constexpr std::uint8_t kQueryKindRequest = 1;
inline constexpr std::uint8_t kQueryKindResponse = 2;
inline constexpr std::size_t kQueryHeaderSize = 5;

// The reply payload. This client shows `name` and the player numbers; the server's other
// texts are decoded and left alone.
struct ServerInfo {
  std::string name;
  std::string extra_text;
  std::uint32_t player_count = 0;
  std::uint32_t max_players = 0;
  std::vector<std::string> extra_list;
  std::string trailing_text;
  bool operator==(const ServerInfo&) const = default;
};

template <RecordOf<ServerInfo> S>
auto fields(S& s) {
  return std::tie(s.name, s.extra_text, s.player_count, s.max_players, s.extra_list,
                  s.trailing_text);
}

// What a received datagram is.
struct QueryPacket {
  struct Request {
    bool operator==(const Request&) const = default;
  };
  struct Response {
    ServerInfo info;
    bool operator==(const Response&) const = default;
  };
  struct Invalid {
    bool operator==(const Invalid&) const = default;
  };
  std::variant<Request, Response, Invalid> value;
  bool operator==(const QueryPacket&) const = default;
};

// The 5-byte request.
std::vector<std::uint8_t> build_query_request();

// A reply datagram carrying `info`; fails only for a text that is not UTF-8.
std::expected<std::vector<std::uint8_t>, EncodeError> build_query_response(const ServerInfo& info);

// Classifies a datagram; anything malformed is `Invalid`, silently.
QueryPacket parse_query_packet(std::span<const std::uint8_t> datagram);

// The reply payload, the bytes after the header; trailing bytes are ignored.
std::expected<ServerInfo, DecodeError> decode_server_info(std::span<const std::uint8_t> payload);

}  // namespace quarvel::protocol
