/*
 * Decides by scheme which URLs may be requested, letting curl's URL parser do the reading. A
 * redirect target must pass the same check as a first URL, plus a comparison with the scheme it
 * comes from.
 */
#include "engine/http/url_policy.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace engine::http {

std::expected<std::string, std::string> url_scheme(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return std::unexpected("out of memory");
  const std::string text(url);
  // The flag lets unknown schemes parse, so that check_url can reject them by name instead of
  // reporting an invalid URL.
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                                          CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK) {
    return std::unexpected(fmt::format("invalid URL: {}", curl_url_strerror(code)));
  }
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
    return std::unexpected("invalid URL: no scheme");
  }
  // Copied because curl allocated the string and it must be returned through curl_free.
  std::string result(scheme);  // curl hands the scheme back in lower case
  curl_free(scheme);
  return result;
}

std::expected<void, std::string> check_url(std::string_view url) {
  auto scheme = url_scheme(url);
  if (!scheme) return std::unexpected(scheme.error());
  if (*scheme != "http" && *scheme != "https") {
    return std::unexpected(fmt::format("unsupported URL scheme \"{}\"", *scheme));
  }
  return {};
}

std::expected<void, std::string> check_redirect(std::string_view from, std::string_view to) {
  if (auto allowed = check_url(to); !allowed) {
    return std::unexpected(fmt::format("refused redirect: {}", allowed.error()));
  }
  // Only this downgrade is refused; http to https and unchanged schemes pass.
  if (url_scheme(from) == "https" && url_scheme(to) == "http") {
    return std::unexpected("refused redirect from https to http");
  }
  return {};
}

}  // namespace engine::http
