#include "tests/support/http_server/http_server.hpp"

#include <httplib.h>

#include <cstdlib>
#include <iostream>

namespace test {

HttpServer::HttpServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    count(request.method, request.path);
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
    if (resource->redirect_to) {
      response.set_header("Location", *resource->redirect_to);
      return;
    }
    if (resource->streamed_bytes) {
      const std::size_t total = *resource->streamed_bytes;
      response.set_chunked_content_provider(
          "application/octet-stream", [total, sent = std::size_t{0}](
                                          size_t, httplib::DataSink& sink) mutable {
            if (sent >= total) {
              sink.done();
              return true;
            }
            const std::string chunk(std::min<std::size_t>(64 * 1024, total - sent), 'x');
            sent += chunk.size();
            return sink.write(chunk.data(), chunk.size());
          });
      return;
    }
    response.set_content(resource->body, "application/octet-stream");
  });

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::cerr << "test HTTP server: cannot bind 127.0.0.1\n";
    std::abort();
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string HttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpServer::serve(const std::string& path, HttpResource resource) {
  std::lock_guard lock(mutex_);
  resources_[path] = std::move(resource);
}

void HttpServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  resources_.erase(path);
}

std::size_t HttpServer::requests(const std::string& path) const {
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
  return !stopping_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace test
