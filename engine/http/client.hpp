#pragma once
// Blocking GET and HEAD requests over libcurl. TLS certificates and host names are always
// verified; only http and https are spoken, redirects included, and an https request never
// follows a redirect down to plain http. Safe to call from any thread.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/http/headers.hpp"

namespace engine::http {

struct Options {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // The whole request, redirects and body included.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(60)};
  // A transfer that moves no byte for this long is given up.
  std::chrono::seconds stall_timeout{30};
  // Larger bodies are refused (ErrorKind::BodyTooLarge) instead of held in memory.
  std::size_t max_body_bytes = 64u << 20;
  int max_redirects = 5;
  // A request under way ends with ErrorKind::Cancelled soon after a stop is requested (at the
  // latest about a second later, when the connection is idle).
  std::stop_token stop;
};

enum class ErrorKind {
  InvalidUrl,    // not a URL, or a scheme other than http and https
  Transport,     // no response: resolution, connection, TLS, time-out before the headers
  Redirect,      // a redirect that policy refuses, or too many of them
  Status,        // the final response's status is not 2xx
  BodyRead,      // the headers arrived but the body broke off
  BodyTooLarge,  // the body exceeds Options::max_body_bytes
  Cancelled,     // Options::stop was requested
};

struct Error {
  ErrorKind kind;
  std::string message;
};

struct Response {
  long status = 0;
  Headers headers;
  std::string body;  // empty for HEAD

  std::optional<std::string_view> etag() const { return headers.find("etag"); }
  std::optional<std::string_view> last_modified() const { return headers.find("last-modified"); }
};

std::expected<Response, Error> get(std::string_view url, const Options& options = {});
std::expected<Response, Error> head(std::string_view url, const Options& options = {});

}  // namespace engine::http
