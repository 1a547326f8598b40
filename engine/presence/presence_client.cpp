/*
 * Runs a rich presence connection over a non-blocking Unix stream socket. A successful connect
 * leaves the client in Handshaking; poll drains the socket through reader_ and passes each whole
 * frame to handle, where the READY event moves the state to Ready. set_activity polls first and
 * sends only in that state. Socket and protocol failures go through fail, which closes the
 * connection, so connect must be called again afterwards.
 */
#include "engine/presence/presence_client.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

namespace engine::presence {
namespace {

constexpr int kSocketCount = 10;
// One poll reads at most this much: a peer that floods the socket gets bounded work per call.
constexpr std::size_t kMaxReadPerPoll = 2 * (kMaxFramePayload + kFrameHeaderSize);

}  // namespace

std::string PresenceError::text() const {
  return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

// A variable that is set but empty counts as missing. A view of a variable's value points into the
// environment, so it holds only until that variable changes.
std::string_view ipc_folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "/tmp";
}

std::expected<PresenceClient, PresenceError> PresenceClient::create(std::string application_id) {
  const bool digits = !application_id.empty() &&
                      std::ranges::all_of(application_id, [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return std::unexpected(PresenceError{"the application id is not a decimal number"});
  return PresenceClient(std::move(application_id));
}

// Leaving -1 in other keeps its destructor from closing the descriptor this client now owns.
PresenceClient::PresenceClient(PresenceClient&& other) noexcept
    : application_id_(std::move(other.application_id_)),
      socket_(std::exchange(other.socket_, -1)),
      state_(std::exchange(other.state_, State::Closed)),
      reader_(std::move(other.reader_)),
      nonce_(other.nonce_) {}

PresenceClient& PresenceClient::operator=(PresenceClient&& other) noexcept {
  if (this != &other) {
    // Releases the current socket, which would leak once socket_ is overwritten. The check above
    // keeps self-assignment from closing its own connection.
    close();
    application_id_ = std::move(other.application_id_);
    socket_ = std::exchange(other.socket_, -1);
    state_ = std::exchange(other.state_, State::Closed);
    reader_ = std::move(other.reader_);
    nonce_ = other.nonce_;
  }
  return *this;
}

PresenceClient::~PresenceClient() {
  close();
}

// Can be called repeatedly, as socket_ is -1 after the first call. Resetting reader_ drops a
// half-received frame that would otherwise be joined to the next connection's bytes. The
// application id and nonce_ stay, so the client can connect again.
void PresenceClient::close() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  state_ = State::Closed;
  reader_ = FrameReader{};
}

PresenceError PresenceClient::fail(PresenceError error) {
  // Callers build their strerror(errno) text as the argument, before this close can change errno.
  close();
  return error;
}

std::expected<void, PresenceError> PresenceClient::connect() {
  close();
  // Built in place: an attempt while no chat application runs allocates nothing.
  const std::string_view folder = ipc_folder();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  for (int index = 0; index < kSocketCount; ++index) {
    const int written = std::snprintf(address.sun_path, sizeof(address.sun_path),
                                      "%.*s/discord-ipc-%d", static_cast<int>(folder.size()),
                                      folder.data(), index);
    // snprintf returns the length it needed, so a value of at least the buffer's size means the
    // path was cut short. Each index is a single digit, so later paths would be just as long and
    // the search ends.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof(address.sun_path)) break;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(PresenceError{"cannot open a socket"});
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      socket_ = fd;
      state_ = State::Handshaking;
      const nlohmann::json handshake = {{"v", 1}, {"client_id", application_id_}};
      if (auto sent = send_frame(Opcode::Handshake, handshake.dump()); !sent) return sent;
      return {};
    }
    ::close(fd);
  }
  return std::unexpected(PresenceError{"no chat application socket accepts"});
}

std::expected<void, PresenceError> PresenceClient::send_frame(Opcode opcode,
                                                              std::string_view payload) {
  if (socket_ < 0) return std::unexpected(PresenceError{"not connected"});
  const std::string bytes = encode_frame(opcode, payload);
  // With MSG_NOSIGNAL, writing to a closed peer returns an error instead of raising SIGPIPE, which
  // ends the process by default. A completely full socket also returns a negative value and closes
  // the connection.
  const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) return std::unexpected(fail({"cannot send", std::strerror(errno)}));
  // Frames are small; a socket too full to take one whole is a peer that stopped reading.
  if (static_cast<std::size_t>(sent) != bytes.size())
    return std::unexpected(fail({"the chat application does not read what it is sent"}));
  return {};
}

std::expected<void, PresenceError> PresenceClient::handle(const IpcFrame& frame) {
  switch (frame.opcode) {
    case Opcode::Ping:
      return send_frame(Opcode::Pong, frame.payload);
    case Opcode::Pong:
      return {};
    case Opcode::Close: {
      // The false argument makes malformed JSON come back as a discarded value instead of a parse
      // exception; that is not an object, so the message stays empty.
      const auto json = nlohmann::json::parse(frame.payload, nullptr, false);
      std::string message = json.is_object() ? json.value("message", std::string()) : std::string();
      return std::unexpected(fail({"closed by the chat application", std::move(message)}));
    }
    case Opcode::Handshake:
      return std::unexpected(fail({"unexpected handshake from the chat application", {}, true}));
    case Opcode::Frame:
      break;
  }
  const auto json = nlohmann::json::parse(frame.payload, nullptr, false);
  if (!json.is_object()) return std::unexpected(fail({"reply is not a JSON object", {}, true}));
  const auto event = json.find("evt");
  const bool is_event = event != json.end() && event->is_string();
  if (is_event && *event == "ERROR") {
    std::string message;
    if (auto data = json.find("data"); data != json.end() && data->is_object())
      message = data->value("message", std::string());
    if (state_ == State::Handshaking)
      return std::unexpected(fail({"handshake refused", std::move(message)}));
    return {};  // an answer to an activity: the next one may do better
  }
  if (state_ == State::Handshaking && is_event && *event == "READY") state_ = State::Ready;
  return {};
}

std::expected<PresenceClient::State, PresenceError> PresenceClient::poll() {
  if (socket_ < 0) return std::unexpected(PresenceError{"not connected"});
  char chunk[4096];
  std::size_t read = 0;
  // The limit is tested before each read, so the last chunk may pass it: 32 full chunks make
  // 131072 bytes, under the limit of 131088, and a 33rd is still read.
  while (read < kMaxReadPerPoll) {
    const ssize_t got = ::recv(socket_, chunk, sizeof(chunk), MSG_DONTWAIT);
    // Frames of earlier chunks are already handled here, so a Close frame sent before the hang-up
    // is reported with its own message.
    if (got == 0) return std::unexpected(fail({"the chat application closed the connection"}));
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return std::unexpected(fail({"cannot read", std::strerror(errno)}));
    }
    read += static_cast<std::size_t>(got);
    reader_.feed({chunk, static_cast<std::size_t>(got)});
    while (true) {
      auto frame = reader_.next();
      if (!frame) return std::unexpected(fail({"invalid frame", std::move(frame.error()), true}));
      if (!*frame) break;
      if (auto handled = handle(**frame); !handled) return std::unexpected(handled.error());
    }
  }
  return state_;
}

std::expected<void, PresenceError> PresenceClient::set_activity(const Activity& activity) {
  auto state = poll();
  if (!state) return std::unexpected(state.error());
  // This error does not go through fail: the handshake stays pending and a later call can still
  // succeed.
  if (*state != State::Ready) return std::unexpected(PresenceError{"the handshake is not answered"});
  const nlohmann::json payload = {
      {"cmd", "SET_ACTIVITY"},
      {"args",
       {{"pid", static_cast<long>(::getpid())},
        {"activity",
         {{"state", activity.state},
          {"details", activity.details},
          {"timestamps", {{"start", activity.start_time}}},
          {"assets", {{"large_image", activity.large_image}, {"large_text", activity.large_text}}}}}}},
      {"nonce", std::to_string(++nonce_)}};
  return send_frame(Opcode::Frame, payload.dump());
}

}  // namespace engine::presence
