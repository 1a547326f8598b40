#pragma once
// Response headers with HTTP's case-insensitive name matching.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::http {

class Headers {
 public:
  void add(std::string name, std::string value);
  // Appends a folded continuation line to the value of the last header.
  void continue_last(std::string_view more);
  void clear() { entries_.clear(); }

  // The value of the first header named `name` (any case), if there is one.
  std::optional<std::string_view> find(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Parses one raw header line ("Name: value\r\n") into `headers`; status lines and the blank
// line that ends the block are the caller's business.
void parse_header_line(std::string_view line, Headers& headers);

}  // namespace engine::http
