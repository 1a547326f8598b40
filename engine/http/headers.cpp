/*
 * Stores response headers in arrival order and looks them up by name regardless of case. Raw lines
 * are split at the colon, trimmed and appended, while folded lines extend the entry before them,
 * so lines must be parsed in the order received.
 */
#include "engine/http/headers.hpp"

#include <algorithm>

namespace engine::http {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, independent of the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

void Headers::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

void Headers::continue_last(std::string_view more) {
  if (entries_.empty()) return;
  entries_.back().second.append(" ").append(trim(more));
}

// The view points into the stored entry and must not outlive it or a change to the headers.
std::optional<std::string_view> Headers::find(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

void parse_header_line(std::string_view line, Headers& headers) {
  if (line.empty()) return;
  // Tested before the colon search, since a continuation may contain a colon itself.
  if (line.front() == ' ' || line.front() == '\t') {
    headers.continue_last(line);
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers.add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
}

}  // namespace engine::http
