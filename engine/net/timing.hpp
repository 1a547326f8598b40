#pragma once
// The connection layer's clocks and limits.

#include <chrono>
#include <cstddef>

namespace engine::net {

// Time since an epoch the caller picks and keeps for the object's life.
using Duration = std::chrono::nanoseconds;

using namespace std::chrono_literals;

// An end with nothing to say still sends a packet this often, so the peer sees it alive.
inline constexpr Duration kKeepAliveInterval = 100ms;
// A connection that hears nothing from its peer for this long ends with a time-out.
inline constexpr Duration kConnectionTimeout = 10s;
// Handshake packets are resent this often until answered, for at most kHandshakeTimeout. The
// limit is generous: an application that shows progress usually gives up sooner on its own.
inline constexpr Duration kHandshakeResendInterval = 100ms;
inline constexpr Duration kHandshakeTimeout = 15s;
// A disconnect notice is sent this many times, since any one of them may be lost.
inline constexpr int kDisconnectNoticeCount = 3;
// Datagrams stay below the IPv6 minimum MTU after IP and UDP headers.
inline constexpr std::size_t kMaxPacketSize = 1200;
// Messages longer than this travel in slices of this size.
inline constexpr std::size_t kSliceSize = 1024;

}  // namespace engine::net
