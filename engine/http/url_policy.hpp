#pragma once
// Which URLs the HTTP client may request and which redirects it may follow.

#include <expected>
#include <string>
#include <string_view>

namespace engine::http {

// The URL's scheme in lower case, or an error text when the URL does not parse.
std::expected<std::string, std::string> url_scheme(std::string_view url);

// Only http and https URLs are requested.
std::expected<void, std::string> check_url(std::string_view url);

// A redirect must lead to an allowed URL and never from https down to plain http.
std::expected<void, std::string> check_redirect(std::string_view from, std::string_view to);

}  // namespace engine::http
