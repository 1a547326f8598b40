#pragma once
// A local HTTP server for tests: listens on 127.0.0.1 on a free port on its own thread,
// serves fixture bytes by path and counts the requests it gets.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

namespace test {

struct HttpResource {
  std::string body;
  int status = 200;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::string content_type = "application/octet-stream";  // empty: no Content-Type header
  // Waits this long before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};
  // When set, answers with this many filler bytes in chunks, without a Content-Length.
  std::optional<std::size_t> streamed_bytes;
  // Waits this long before each chunk of a streamed answer (cut short when the server stops).
  std::chrono::milliseconds chunk_delay{0};
  // When set, answers with this status and a Location header pointing there.
  std::optional<std::string> redirect_to;
};

class HttpServer {
 public:
  enum class Scheme {
    Http,
    // TLS with a freshly made self-signed certificate that no client trusts.
    HttpsUntrusted,
  };

  // On `port`, or on a free one when it is 0.
  explicit HttpServer(Scheme scheme = Scheme::Http, int port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:<port>" (or https), without a trailing slash.
  std::string base_url() const;
  std::string url(const std::string& path) const { return base_url() + path; }

  // Serves `resource` at `path` (which starts with "/"); unknown paths get 404.
  void serve(const std::string& path, HttpResource resource);
  void serve(const std::string& path, std::string body) {
    serve(path, HttpResource{.body = std::move(body)});
  }
  void remove(const std::string& path);

  // How many requests came for `path`: all of them, or those of one method ("GET", "HEAD").
  std::size_t requests(const std::string& path) const;
  std::size_t requests(const std::string& method, const std::string& path) const;

 private:
  std::optional<HttpResource> find(const std::string& path) const;
  void count(const std::string& method, const std::string& path);
  bool wait_or_stop(std::chrono::milliseconds delay);

  std::unique_ptr<httplib::Server> server_;
  Scheme scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, HttpResource> resources_;
  std::map<std::pair<std::string, std::string>, std::size_t> counts_;
};

}  // namespace test
