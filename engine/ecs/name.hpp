#pragma once
// A readable name for an entity (from a glTF node, or for logs and debugging).

#include <string>

namespace engine {

struct Name {
  std::string value;
  friend bool operator==(const Name&, const Name&) = default;
};

}  // namespace engine
