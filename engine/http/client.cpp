/*
 * Performs GET and HEAD requests with libcurl and hands back either a 2xx response or an Error. A
 * request walks its redirect chain itself, one transfer per hop on the same curl handle, so that
 * each new address passes the URL policy before it is contacted. During a transfer curl's
 * callbacks fill a Transfer with headers and body and record why it was cut short. Those records,
 * checked before curl's own result code, decide which ErrorKind the caller sees. One deadline
 * covers the whole chain.
 */
#include "engine/http/client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "engine/http/url_policy.hpp"

namespace engine::http {
namespace {

using Clock = std::chrono::steady_clock;
using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

enum class Method { Get, Head };

// The once_flag makes concurrent first callers wait until curl's global set-up has finished, so no
// handle is created halfway through it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer (one hop of a redirect chain) collects through curl's callbacks.
struct Transfer {
  Response response;
  std::size_t max_body_bytes = 0;
  std::stop_token stop;
  // Decides whether a failed transfer counts as Transport or BodyRead.
  bool headers_done = false;
  // Tells the deliberate abort in on_body apart from other write errors.
  bool too_large = false;
};

// curl passes one header line per call, without a terminating NUL, hence the explicit length.
// Returning anything but the full byte count would make curl fail the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (1xx) response came first, or this is the only one.
    transfer.response.headers.clear();
    // The blank line after an interim response had set this; a connection lost before the real
    // headers must still count as Transport.
    transfer.headers_done = false;
  } else if (line == "\r\n" || line == "\n") {
    transfer.headers_done = true;
  } else {
    parse_header_line(line, transfer.response.headers);
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer.stop.stop_requested()) return 0;  // curl ends the transfer
  // Subtracting avoids the overflow a sum could have, and cannot wrap because the body only grows
  // after passing this test. With a cap of 100 and 90 bytes held, a chunk of 10 is accepted and
  // one of 11 refused.
  if (bytes > transfer.max_body_bytes - transfer.response.body.size()) {
    transfer.too_large = true;
    return 0;  // makes curl abort with CURLE_WRITE_ERROR
  }
  transfer.response.body.append(data, bytes);
  return bytes;
}

// Called by curl while a transfer runs: non-zero ends it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// Runs the transfer set up on `curl` to its end. curl's own loop looks at the progress callback
// only about once a second while no data flows; here a stop request wakes the wait at once.
CURLcode perform(CURL* curl, std::stop_token stop) {
  // A token without a stop source can never fire, so curl's simpler blocking call will do.
  if (!stop.stop_possible()) return curl_easy_perform(curl);
  MultiHandle multi(curl_multi_init(), &curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  // Stays the result when a stop request ends the loop before curl reports a finished transfer.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    // Destroying the stop_callback waits for a callback running on another thread. As it goes out
    // of scope before `multi`, the wake-up never reaches a freed handle.
    const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
    for (int running = 1; running > 0 && !stop.stop_requested();) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      // Sleeps until there is socket activity, a wake-up or 1000 ms have passed. A wake-up sent
      // just before the poll is not lost: it makes the next poll return at once.
      if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  int left = 0;
  // The transfer's own result arrives as a message, since curl_multi_perform only reports trouble
  // with the multi handle. It has to be read before the handle is removed, which discards its
  // messages.
  while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  curl_multi_remove_handle(multi.get(), curl);
  return result;
}

Error cancelled() {
  return Error{ErrorKind::Cancelled, "cancelled"};
}

std::string too_large_text(std::size_t cap) {
  return fmt::format("response body larger than the limit of {} bytes", cap);
}

// One request without following redirects; `remaining` bounds its whole duration.
std::expected<Transfer, Error> perform_once(CURL* curl, Method method, const std::string& url,
                                            const Options& options,
                                            std::chrono::milliseconds remaining) {
  Transfer transfer;
  transfer.max_body_bytes = options.max_body_bytes;
  transfer.stop = options.stop;
  char error_text[CURL_ERROR_SIZE] = {};

  // The handle is reused for every hop, so options of the previous one, including pointers to its
  // Transfer, must go first.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  // Keeps curl from using signals for its time-outs, which would not suit a multi-threaded
  // program.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.connect_timeout.count()));
  // At least 1, because curl takes 0 to mean no time limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, remaining.count())));
  // Together with the next option: less than 1 byte per second for stall_timeout seconds ends the
  // transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (options.stop.stop_possible()) {
    // curl leaves the progress callback uncalled unless this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  }
  if (method == Method::Head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    // Lets curl refuse a body whose announced length is already too large.
    const auto cap =
        std::min<std::size_t>(options.max_body_bytes, std::numeric_limits<curl_off_t>::max());
    // The clamp keeps a huge size_t from turning negative in curl_off_t. Bodies that announce no
    // length are caught by the count in on_body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  }

  const CURLcode code = perform(curl, options.stop);
  // Comes first because a stop surfaces from curl as a write or callback error, which would
  // otherwise be reported as BodyRead or Transport.
  if (transfer.stop.stop_requested()) return std::unexpected(cancelled());
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(Error{ErrorKind::BodyTooLarge, too_large_text(options.max_body_bytes)});
  }
  if (code != CURLE_OK) {
    std::string message = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    // A time-out while waiting for the headers is therefore Transport, the same time-out halfway
    // through the body BodyRead.
    const ErrorKind kind = transfer.headers_done ? ErrorKind::BodyRead : ErrorKind::Transport;
    return std::unexpected(Error{kind, std::move(message)});
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  return transfer;
}

std::expected<Response, Error> request(Method method, std::string_view url,
                                       const Options& options) {
  if (auto allowed = check_url(url); !allowed) {
    return std::unexpected(Error{ErrorKind::InvalidUrl, allowed.error()});
  }
  init_curl_once();
  EasyHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{ErrorKind::Transport, "cannot create a curl handle"});

  // Fixed once for all hops: with 60 s in total, a first hop of 45 s leaves 15 s for the next.
  const auto deadline = Clock::now() + options.total_timeout;
  std::string current(url);
  for (int redirects = 0;; ++redirects) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (options.stop.stop_requested()) return std::unexpected(cancelled());
    if (remaining.count() <= 0) {
      return std::unexpected(Error{ErrorKind::Transport, "timed out"});
    }
    auto transfer = perform_once(curl.get(), method, current, options, remaining);
    if (!transfer) return std::unexpected(std::move(transfer.error()));
    Response& response = transfer->response;

    // With following switched off, curl still works out the absolute URL it would have gone to.
    // The string belongs to the handle, so it is copied before the next hop resets that handle.
    char* location = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
    if (response.status >= 300 && response.status < 400 && location) {
      // With a limit of 5, redirects 0 to 4 are followed and the sixth redirect response is
      // refused, so at most six requests go out.
      if (redirects >= options.max_redirects) {
        return std::unexpected(Error{ErrorKind::Redirect,
                                     fmt::format("more than {} redirects", options.max_redirects)});
      }
      std::string next(location);
      // Compares with the hop just made, so `current` may only be replaced afterwards.
      if (auto allowed = check_redirect(current, next); !allowed) {
        return std::unexpected(Error{ErrorKind::Redirect, allowed.error()});
      }
      current = std::move(next);
      continue;
    }
    // A 3xx without a target, such as 304, also ends here.
    if (response.status < 200 || response.status >= 300) {
      return std::unexpected(
          Error{ErrorKind::Status, fmt::format("HTTP status {}", response.status)});
    }
    return std::move(response);
  }
}

}  // namespace

std::expected<Response, Error> get(std::string_view url, const Options& options) {
  return request(Method::Get, url, options);
}

std::expected<Response, Error> head(std::string_view url, const Options& options) {
  return request(Method::Head, url, options);
}

}  // namespace engine::http
