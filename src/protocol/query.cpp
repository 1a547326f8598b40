/*
 * Frames and recognises query datagrams: both builders start from the same header, and the parser
 * checks that header before it hands the remaining bytes to the payload decoder.
 */
#include "src/protocol/query.hpp"

#include <algorithm>
#include <iterator>

#include "src/protocol/wire_codec.hpp"

namespace quarvel::protocol {

namespace {

std::vector<std::uint8_t> header(std::uint8_t kind) {
  std::vector<std::uint8_t> bytes(std::begin(kQueryMagic), std::end(kQueryMagic));
  bytes.push_back(kind);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> build_query_request() {
  return header(kQueryKindRequest);
}

std::expected<std::vector<std::uint8_t>, EncodeError> build_query_response(const ServerInfo& info) {
  // Encoded before any header exists, so a failure returns only the error and no half-built
  // datagram.
  auto payload = encode_value(info);
  if (!payload) return std::unexpected(payload.error());
  std::vector<std::uint8_t> bytes = header(kQueryKindResponse);
  bytes.insert(bytes.end(), payload->begin(), payload->end());
  return bytes;
}

QueryPacket parse_query_packet(std::span<const std::uint8_t> datagram) {
  // The size test must come first: `std::equal` reads four bytes of the datagram and the switch
  // reads the fifth.
  if (datagram.size() < kQueryHeaderSize ||
      !std::equal(std::begin(kQueryMagic), std::end(kQueryMagic), datagram.begin()))
    return {QueryPacket::Invalid{}};
  switch (datagram[4]) {
    case kQueryKindRequest:
      return {QueryPacket::Request{}};
    case kQueryKindResponse:
      // A payload that does not decode makes the packet `Invalid`; the decode error itself is
      // dropped.
      if (auto info = decode_server_info(datagram.subspan(kQueryHeaderSize)))
        return {QueryPacket::Response{std::move(*info)}};
      return {QueryPacket::Invalid{}};
    default:
      return {QueryPacket::Invalid{}};
  }
}

std::expected<ServerInfo, DecodeError> decode_server_info(std::span<const std::uint8_t> payload) {
  return decode_value<ServerInfo>(payload);
}

}  // namespace quarvel::protocol
