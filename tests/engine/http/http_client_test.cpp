/*
 * Runs the HTTP client against small local servers and checks what it returns or which kind of
 * error it reports. Each networked test starts its own `HttpServer`, registers resources by path
 * and then calls `get` or `head`, which return either a response or an error. Where the outcome
 * alone would not prove enough, the server's request counts show what was really sent. The
 * redirect policy is also checked directly, without a connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/http/client.hpp"
#include "engine/http/url_policy.hpp"
#include "tests/support/http_server/http_server.hpp"

namespace engine::http {
namespace {

using namespace std::chrono_literals;

TEST(HttpClient, GetReturnsBodyAndVersionHeadersWhateverTheirCase) {
  test::HttpServer server;
  // The length is passed because the body contains a zero byte; built from the bare literal the
  // string would end after "x".
  server.serve("/a.bin", test::HttpResource{.body = std::string("x\0y", 3),
                                            .etag = "\"v1\"",
                                            .last_modified = "Wed, 01 Jan 2025 00:00:00 GMT"});

  auto response = get(server.url("/a.bin"));

  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, std::string("x\0y", 3));
  EXPECT_EQ(response->etag(), "\"v1\"");
  EXPECT_EQ(response->headers.find("ETAG"), "\"v1\"");
  EXPECT_EQ(response->last_modified(), "Wed, 01 Jan 2025 00:00:00 GMT");
}

TEST(HttpClient, HeadSendsHeadAndReturnsHeadersOnly) {
  test::HttpServer server;
  server.serve("/pack.zip", test::HttpResource{.body = "contents", .etag = "\"e\""});

  auto response = head(server.url("/pack.zip"));

  ASSERT_TRUE(response) << response.error().message;
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(response->etag(), "\"e\"");
  // The counts tell a real HEAD request from a GET whose body was thrown away.
  EXPECT_EQ(server.requests("HEAD", "/pack.zip"), 1u);
  EXPECT_EQ(server.requests("GET", "/pack.zip"), 0u);
}

TEST(HttpClient, ErrorStatusIsAnErrorNamingTheStatus) {
  test::HttpServer server;
  // An error status with a readable body is still a failure. `/missing` was never registered and
  // gives the 404 checked below.
  server.serve("/gone", test::HttpResource{.body = "<html>error page</html>", .status = 500});

  for (const std::string path : {"/missing", "/gone"}) {
    auto response = get(server.url(path));
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, ErrorKind::Status) << path;
  }
  EXPECT_EQ(get(server.url("/missing")).error().message, "HTTP status 404");
}

TEST(HttpClient, BodiesOverTheCapAreRefused) {
  test::HttpServer server;
  server.serve("/sized", std::string(4096, 'a'));
  // 64 MiB sent without an announced length, so the limit has to be enforced while data arrives.
  server.serve("/streamed", test::HttpResource{.streamed_bytes = std::size_t{64} << 20});
  server.serve("/fits", std::string(1024, 'a'));
  const Options options{.max_body_bytes = 1024};

  // A body with a known length and a chunked one that never announces its size.
  for (const std::string path : {"/sized", "/streamed"}) {
    auto response = get(server.url(path), options);
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, ErrorKind::BodyTooLarge) << path;
  }
  // Exactly 1024 bytes against a cap of 1024: the cap itself is still allowed.
  EXPECT_TRUE(get(server.url("/fits"), options));
}

TEST(HttpClient, SlowServerHitsTheTotalTimeout) {
  test::HttpServer server;
  server.serve("/slow", test::HttpResource{.body = "late", .delay = 10s});

  auto response = get(server.url("/slow"), Options{.total_timeout = 200ms});

  ASSERT_FALSE(response);
  // Running out of time has no kind of its own here; it is reported as a transport error.
  EXPECT_EQ(response.error().kind, ErrorKind::Transport);
}

// While no data flows curl looks at its progress callback only about once a second; a stop
// must not wait for that.
TEST(HttpClient, AStopEndsAStalledTransferAtOnce) {
  test::HttpServer server;
  // With ten seconds between chunks the transfer is sure to be idle when the stop arrives.
  server.serve("/stalled",
               test::HttpResource{.streamed_bytes = std::size_t{1} << 20, .chunk_delay = 10s});
  // Stops at different points within the first second. One made at 100 ms that waited for a check
  // at about one second would come some 900 ms late, far over the limit.
  for (auto after : {100ms, 450ms, 800ms}) {
    std::stop_source stop;
    std::chrono::steady_clock::time_point asked;
    // Writes `asked`, which the test reads after `join`, so the two threads never touch it at the
    // same time.
    std::thread stopper([&] {
      std::this_thread::sleep_for(after);
      asked = std::chrono::steady_clock::now();
      stop.request_stop();
    });
    auto response = get(server.url("/stalled"), Options{.stop = stop.get_token()});
    // Taken before `join`, so waiting for the thread doesn't count towards the measured time.
    const auto returned = std::chrono::steady_clock::now();
    stopper.join();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::Cancelled);
    // Well within the second curl would take, with room for a busy machine.
    EXPECT_LT(returned - asked, 300ms) << "stopped after " << after.count() << " ms";
  }
}

TEST(HttpClient, RefusedConnectionIsATransportError) {
  // Keeps the address beyond the server's lifetime. Once the inner scope ends nothing listens
  // there and the connection is refused.
  std::string url;
  {
    test::HttpServer server;
    url = server.url("/x");
  }
  auto response = get(url);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Transport);
}

TEST(HttpClient, UntrustedCertificateIsRefused) {
  test::HttpServer server(test::HttpServer::Scheme::HttpsUntrusted);
  server.serve("/secret", "must not be read");

  auto response = get(server.url("/secret"));

  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Transport);
  // No request arrived at all, so the client gave up during the handshake and not after sending.
  EXPECT_EQ(server.requests("/secret"), 0u);
}

TEST(HttpClient, OnlyHttpAndHttpsAreRequested) {
  for (const char* url :
       {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "no scheme"}) {
    auto response = get(url);
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(response.error().kind, ErrorKind::InvalidUrl) << url;
  }
}

TEST(HttpClient, FollowsRedirectsWithinPolicy) {
  test::HttpServer server;
  server.serve("/target", test::HttpResource{.body = "arrived", .etag = "\"t\""});
  server.serve("/moved", test::HttpResource{.status = 302, .redirect_to = server.url("/target")});
  // The target is a bare path, so it has to be resolved against the address that sent the
  // redirect.
  server.serve("/relative", test::HttpResource{.status = 301, .redirect_to = "/target"});
  server.serve("/to-file", test::HttpResource{.status = 302, .redirect_to = "file:///etc/passwd"});
  server.serve("/loop", test::HttpResource{.status = 302, .redirect_to = "/loop"});

  for (const std::string path : {"/moved", "/relative"}) {
    auto response = get(server.url(path));
    ASSERT_TRUE(response) << path << ": " << response.error().message;
    EXPECT_EQ(response->body, "arrived");
    EXPECT_EQ(response->etag(), "\"t\"");
  }
  for (const std::string path : {"/to-file", "/loop"}) {
    // A forbidden target and too many hops end in the same kind of error.
    auto response = get(server.url(path), Options{.max_redirects = 3});
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, ErrorKind::Redirect) << path;
  }
  // The first request plus the three redirects allowed make four; the fourth answer redirects
  // again and is refused.
  EXPECT_EQ(server.requests("/loop"), 4u);
}

TEST(UrlPolicy, RedirectsNeverLeaveHttpOrDowngradeFromHttps) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  // Moving up to https or to another host is allowed, moving down to http or to another scheme
  // isn't. The upper-case row makes sure that schemes are compared regardless of case.
  for (const Case& c : std::initializer_list<Case>{
           {"http://a.test/x", "https://a.test/x", true},
           {"https://a.test/x", "https://b.test/y", true},
           {"http://a.test/x", "http://b.test/y", true},
           {"https://a.test/x", "http://a.test/x", false},
           {"HTTPS://a.test/x", "HTTP://a.test/x", false},
           {"https://a.test/x", "ftp://a.test/x", false},
           {"http://a.test/x", "file:///etc/passwd", false},
       }) {
    EXPECT_EQ(check_redirect(c.from, c.to).has_value(), c.allowed) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace engine::http
