/*
 * Answers GET and HEAD requests from a table of resources that a test can change while the server
 * runs. A single catch-all handler counts the request, copies the resource for its path and then
 * plays out its delay, redirect, streamed or plain body. Handlers run on the library's threads, so
 * the table, the counters and the stop flag share one mutex. The constructor returns once the
 * server is running; the destructor wakes waiting handlers before it stops the server and joins
 * the thread.
 */
#include "tests/support/http_server/http_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <iostream>

namespace test {
namespace {

[[noreturn]] void fail(const char* what) {
  std::cerr << "test HTTP server: " << what << '\n';
  std::abort();
}

// A TLS server whose certificate for 127.0.0.1 is signed by its own key.
std::unique_ptr<httplib::Server> make_untrusted_tls_server() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) fail("cannot make a key");
  // The version field counts from zero, so 2 means an X.509 version 3 certificate.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, and the signature below uses the certificate's own key,
  // which makes it self-signed.
  X509_set_issuer_name(cert, name);
  if (X509_sign(cert, key, EVP_sha256()) == 0) fail("cannot sign the certificate");
  auto server = std::make_unique<httplib::SSLServer>(cert, key);
  // The TLS context holds its own references to certificate and key, so ours can be released here.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!server->is_valid()) fail("cannot set up TLS");
  return server;
}

}  // namespace

HttpServer::HttpServer(Scheme scheme, int port)
    : server_(scheme == Scheme::Http ? std::make_unique<httplib::Server>()
                                     : make_untrusted_tls_server()),
      scheme_(scheme) {
  // The library also routes HEAD requests to GET handlers, which is why the method is counted
  // along with the path.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    count(request.method, request.path);
    // This is a copy, so no lock is held during the delay, and serve or remove may change the
    // table meanwhile.
    const auto resource = find(request.path);
    if (!resource) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    if (resource->delay.count() > 0 && !wait_or_stop(resource->delay)) {
      response.status = 503;
      return;
    }
    response.status = resource->status;
    if (resource->etag) response.set_header("ETag", *resource->etag);
    if (resource->last_modified) response.set_header("Last-Modified", *resource->last_modified);
    // The status is the resource's own, so a redirect needs a 3xx status set along with its
    // target.
    if (resource->redirect_to) {
      response.set_header("Location", *resource->redirect_to);
      return;
    }
    if (resource->streamed_bytes) {
      const std::size_t total = *resource->streamed_bytes;
      // The library calls the provider until it reports done, and sent keeps the progress between
      // calls. A total of 150000 goes out as 65536, 65536 and 18928 bytes, and the fourth call
      // finishes.
      response.set_chunked_content_provider(
          "application/octet-stream",
          [this, total, delay = resource->chunk_delay, sent = std::size_t{0}](
              size_t, httplib::DataSink& sink) mutable {
            if (sent >= total) {
              sink.done();
              return true;
            }
            // Returning false breaks off the answer, so a stopping server does not sit out the
            // remaining chunks.
            if (delay.count() > 0 && !wait_or_stop(delay)) return false;
            const std::string chunk(std::min<std::size_t>(64 * 1024, total - sent), 'x');
            sent += chunk.size();
            return sink.write(chunk.data(), chunk.size());
          });
      return;
    }
    if (resource->content_type.empty()) {
      response.body = resource->body;  // no Content-Type header
    } else {
      response.set_content(resource->body, resource->content_type);
    }
  });

  // Both ways of binding report failure as -1, so one check covers them.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                    : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) fail(("cannot bind 127.0.0.1:" + std::to_string(port)).c_str());
  // The port is bound before the thread starts, so base_url is right as soon as the constructor
  // returns.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  {
    // Setting the flag under the mutex keeps a handler from missing it between its check and its
    // wait. This has to come before the join, which would otherwise last as long as the longest
    // delay.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string HttpServer::base_url() const {
  return (scheme_ == Scheme::Http ? "http://127.0.0.1:" : "https://127.0.0.1:") +
         std::to_string(port_);
}

void HttpServer::serve(const std::string& path, HttpResource resource) {
  std::lock_guard lock(mutex_);
  resources_[path] = std::move(resource);
}

void HttpServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  resources_.erase(path);
}

std::size_t HttpServer::requests(const std::string& path) const {
  // The mutex is not recursive, so it must not be held here: each inner call locks it.
  return requests("GET", path) + requests("HEAD", path);
}

std::size_t HttpServer::requests(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = counts_.find({method, path});
  return it == counts_.end() ? 0 : it->second;
}

std::optional<HttpResource> HttpServer::find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = resources_.find(path);
  if (it == resources_.end()) return std::nullopt;
  return it->second;
}

void HttpServer::count(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  ++counts_[{method, path}];
}

bool HttpServer::wait_or_stop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // True means the whole delay passed, false that the server is stopping. The wait releases the
  // mutex, so other requests go on being counted and served.
  return !stopping_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace test
