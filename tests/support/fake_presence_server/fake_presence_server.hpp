#pragma once
// A stand-in for the desktop chat application's IPC socket, in a folder the test chooses: it
// takes one client at a time, records every frame it is sent and answers the handshake as told.
// Nothing runs on its own: `service` does the work between the test's steps.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/presence/ipc_frame.hpp"

namespace test {

class FakePresenceServer {
 public:
  // Listens on `folder`/discord-ipc-`index`.
  FakePresenceServer(const std::filesystem::path& folder, int index = 0);
  ~FakePresenceServer();
  FakePresenceServer(const FakePresenceServer&) = delete;
  FakePresenceServer& operator=(const FakePresenceServer&) = delete;

  // Accepts a waiting client, reads what it sent and answers a handshake with READY (unless
  // `answer_handshake` is off); a client that went away is dropped.
  void service();
  // Sends raw bytes to the connected client.
  void send_raw(const std::string& bytes);

  bool answer_handshake = true;
  struct Received {
    engine::presence::Opcode opcode;
    nlohmann::json json;
  };
  std::vector<Received> received;
  bool connected() const { return client_ >= 0; }
  int connections = 0;  // accepted so far

 private:
  std::filesystem::path path_;
  int listener_ = -1;
  int client_ = -1;
  engine::presence::FrameReader reader_;
};

}  // namespace test
