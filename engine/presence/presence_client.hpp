#pragma once
// A small client of the desktop chat application's local IPC, for rich presence: it finds the
// application's socket (discord-ipc-0 to discord-ipc-9 in $XDG_RUNTIME_DIR, else $TMPDIR, else
// /tmp), sends the handshake and then activities. Nothing here waits: the handshake's answer is
// picked up by `poll` on a later call, so a peer that never answers costs no time.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/presence/ipc_frame.hpp"

namespace engine::presence {

// What the chat application shows of the game.
struct Activity {
  std::string state;
  std::string details;
  std::int64_t start_time = 0;  // seconds since the UNIX epoch
  std::string large_image;      // the image's key among the application's assets
  std::string large_text;
};

struct PresenceError {
  std::string_view what;
  std::string detail;         // empty for most: a failed attempt allocates nothing
  bool peer_fault = false;    // the peer sent what the protocol does not allow
  std::string text() const;
};

// The folder the chat application's sockets are in.
std::string_view ipc_folder();

class PresenceClient {
 public:
  enum class State : std::uint8_t { Closed, Handshaking, Ready };

  // A client for the decimal application id the chat application gave the game.
  static std::expected<PresenceClient, PresenceError> create(std::string application_id);
  PresenceClient(PresenceClient&& other) noexcept;
  PresenceClient& operator=(PresenceClient&& other) noexcept;
  PresenceClient(const PresenceClient&) = delete;
  PresenceClient& operator=(const PresenceClient&) = delete;
  ~PresenceClient();

  // Connects to the first socket that accepts and sends the handshake.
  std::expected<void, PresenceError> connect();
  // Reads what the peer has sent, without waiting: Ready once it has answered the handshake.
  // Any error leaves the client closed.
  std::expected<State, PresenceError> poll();
  // Sends `activity`; only when Ready. Any error leaves the client closed.
  std::expected<void, PresenceError> set_activity(const Activity& activity);
  void close();
  State state() const { return state_; }

 private:
  explicit PresenceClient(std::string application_id) : application_id_(std::move(application_id)) {}
  std::expected<void, PresenceError> send_frame(Opcode opcode, std::string_view payload);
  std::expected<void, PresenceError> handle(const IpcFrame& frame);
  PresenceError fail(PresenceError error);

  std::string application_id_;
  int socket_ = -1;
  State state_ = State::Closed;
  FrameReader reader_;
  std::uint64_t nonce_ = 0;
};

}  // namespace engine::presence
