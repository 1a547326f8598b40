/*
 * Plays the server end of a Unix-domain socket without a thread of its own. Each service call
 * takes in at most one waiting client, drains its bytes into a frame reader and appends the
 * complete frames to received as parsed JSON. A handshake frame is answered through send_raw.
 * Accepting and reading do not block, so a test can alternate service with steps of its client.
 */
#include "tests/support/fake_presence_server/fake_presence_server.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace test {

using engine::presence::Opcode;

FakePresenceServer::FakePresenceServer(const std::filesystem::path& folder, int index)
    : path_(folder / ("discord-ipc-" + std::to_string(index))) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 4) != 0)
    throw std::runtime_error("cannot listen on " + path_.string());
}

FakePresenceServer::~FakePresenceServer() {
  if (client_ >= 0) ::close(client_);
  ::close(listener_);
  std::filesystem::remove(path_);
}

void FakePresenceServer::send_raw(const std::string& bytes) {
  if (client_ >= 0) (void)::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void FakePresenceServer::service() {
  if (const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      accepted >= 0) {
    // The newest client wins; resetting the reader keeps half a frame of the old stream from
    // running into the new one.
    if (client_ >= 0) ::close(client_);
    client_ = accepted;
    reader_ = {};
    ++connections;
  }
  if (client_ < 0) return;
  char chunk[4096];
  while (true) {
    const ssize_t got = ::recv(client_, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (got == 0) {
      ::close(client_);
      client_ = -1;
      return;
    }
    if (got < 0) break;
    reader_.feed({chunk, static_cast<std::size_t>(got)});
  }
  while (auto frame = reader_.next()) {
    if (!*frame) break;
    // With exceptions turned off, malformed JSON is recorded as a discarded value instead of
    // throwing.
    received.push_back({(*frame)->opcode, nlohmann::json::parse((*frame)->payload, nullptr, false)});
    if ((*frame)->opcode == Opcode::Handshake && answer_handshake)
      send_raw(engine::presence::encode_frame(
          Opcode::Frame, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})"));
  }
}

}  // namespace test
