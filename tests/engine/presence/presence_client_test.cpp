/*
 * Runs PresenceClient against a fake server whose socket lies in a temporary folder. Client and
 * server share the test's thread: the server handles its input when service() is called and the
 * client when poll() is called, so the order of these calls decides what each side has seen. The
 * tests cover the handshake, activity frames, a silent peer, bad replies and failures to connect.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/presence/presence_client.hpp"
#include "tests/support/fake_presence_server/fake_presence_server.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using engine::presence::Activity;
using engine::presence::encode_frame;
using engine::presence::Opcode;
using engine::presence::PresenceClient;
using test::FakePresenceServer;

// The chat application's sockets live in a fresh runtime folder.
class PresenceClientTest : public ::testing::Test {
 protected:
  PresenceClientTest() { env_.set("XDG_RUNTIME_DIR", folder_.path().string()); }

  // Needs a server that already exists, since connect() looks for its socket. On return the
  // handshake is still unanswered; the client becomes ready in a later poll().
  PresenceClient connected_client() {
    auto client = PresenceClient::create("1234");
    EXPECT_TRUE(client.has_value());
    EXPECT_TRUE(client->connect().has_value());
    return std::move(*client);
  }

  // Declared before env_ and so destroyed after it: the environment is restored before the folder
  // goes away.
  test::TempDir folder_;
  test::ScopedEnv env_;
};

TEST_F(PresenceClientTest, HandshakesThenSendsTheActivity) {
  FakePresenceServer server(folder_.path(), 1);  // socket 0 is not there: the next one serves
  PresenceClient client = connected_client();
  // The server has not run yet, so there is no answer to read.
  EXPECT_EQ(client.poll(), PresenceClient::State::Handshaking);
  server.service();
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].opcode, Opcode::Handshake);
  EXPECT_EQ(server.received[0].json, nlohmann::json({{"v", 1}, {"client_id", "1234"}}));
  EXPECT_EQ(client.poll(), PresenceClient::State::Ready);

  // Two activities in a row, to show that the second neither replaces nor overtakes the first.
  ASSERT_TRUE(client.set_activity(Activity{"In Main Menu", "Browsing servers", 1700000000,
                                           "logo", "Quarvel"}));
  ASSERT_TRUE(client.set_activity(Activity{"Connecting...", "Joining a server", 1700000000,
                                           "logo", "Quarvel"}));
  server.service();
  // The handshake and both activities.
  ASSERT_EQ(server.received.size(), 3u);
  const nlohmann::json& first = server.received[1].json;
  EXPECT_EQ(server.received[1].opcode, Opcode::Frame);
  EXPECT_EQ(first["cmd"], "SET_ACTIVITY");
  // The nonce is a counter sent as a string, starting at 1 with the first activity; the handshake
  // does not use one up.
  EXPECT_EQ(first["nonce"], "1");
  EXPECT_EQ(first["args"]["activity"],
            nlohmann::json::parse(R"({"state":"In Main Menu","details":"Browsing servers",
                "timestamps":{"start":1700000000},
                "assets":{"large_image":"logo","large_text":"Quarvel"}})"));
  EXPECT_GT(first["args"]["pid"].get<long>(), 0);
  EXPECT_EQ(server.received[2].json["nonce"], "2");
}

TEST_F(PresenceClientTest, APeerThatNeverAnswersKeepsTheHandshakeWaitingWithoutBlocking) {
  FakePresenceServer server(folder_.path());
  server.answer_handshake = false;
  PresenceClient client = connected_client();
  for (int i = 0; i < 3; ++i) {
    server.service();
    EXPECT_EQ(client.poll(), PresenceClient::State::Handshaking);
  }
  EXPECT_FALSE(client.set_activity(Activity{}));  // not before the answer
}

TEST_F(PresenceClientTest, RepliesThatBreakTheProtocolCloseTheConnection) {
  struct Case {
    const char* name;
    std::string reply;
    // True when the reply breaks the protocol, false when it is a well-formed refusal or close.
    bool peer_fault;
  };
  // The size case carries 65537 bytes, one more than 64 KiB.
  const Case cases[] = {
      {"not JSON", encode_frame(Opcode::Frame, "{not json"), true},
      {"over 64 KiB", encode_frame(Opcode::Frame, std::string(64 * 1024 + 1, ' ')), true},
      {"an unknown opcode", encode_frame(static_cast<Opcode>(9), "{}"), true},
      {"a second handshake", encode_frame(Opcode::Handshake, "{}"), true},
      {"a refusal", encode_frame(Opcode::Frame, R"({"evt":"ERROR","data":{"message":"no"}})"),
       false},
      {"a close", encode_frame(Opcode::Close, R"({"code":4000,"message":"bye"})"), false},
  };
  for (const Case& c : cases) {
    // Each case gets its own server and client, because a closed connection cannot serve the next
    // case.
    FakePresenceServer server(folder_.path());
    // Without the usual answer, the raw reply is the first thing the client reads.
    server.answer_handshake = false;
    PresenceClient client = connected_client();
    server.service();
    server.send_raw(c.reply);
    auto polled = client.poll();
    // Fatal, because error() may be read only when poll() has failed.
    ASSERT_FALSE(polled.has_value()) << c.name;
    EXPECT_EQ(polled.error().peer_fault, c.peer_fault) << c.name << ": " << polled.error().text();
    EXPECT_EQ(client.state(), PresenceClient::State::Closed) << c.name;
  }
}

// An id must be a non-empty string of digits, which create() checks before any socket is involved.
// No server is started here, so connect() finds nothing and the client stays closed.
TEST_F(PresenceClientTest, NoSocketOrNoIdIsAnErrorToShow) {
  EXPECT_EQ(PresenceClient::create("").error().text(), "the application id is not a decimal number");
  EXPECT_FALSE(PresenceClient::create("12a").has_value());
  auto client = PresenceClient::create("1234");
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(client->connect().error().text(), "no chat application socket accepts");
  EXPECT_EQ(client->state(), PresenceClient::State::Closed);
}

}  // namespace
