/*
 * Builds the same channel table on every call; the values are positional, so they must follow the
 * field order of the engine's structs, and the channel ids are what senders and receivers refer
 * to.
 */
#include "src/network/connection_config.hpp"

namespace quarvel::network {

engine::net::ConnectionConfig connection_config() {
  using engine::net::ChannelKind;
  using std::chrono::milliseconds;
  return engine::net::ConnectionConfig{
      1'048'576,
      {
          {0, ChannelKind::ReliableOrdered, milliseconds(100), 52'428'800},
          {1, ChannelKind::Unreliable, milliseconds(0), 10'485'760},
          {2, ChannelKind::ReliableOrdered, milliseconds(200), 52'428'800},
      }};
}

}  // namespace quarvel::network
