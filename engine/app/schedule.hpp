#pragma once
// A schedule: the nodes added to it, run depth-first in registration order (a node added
// `before` a system goes ahead of it) on the calling thread. Queued commands are applied
// between the links of a chain and at the end of a run.

#include <vector>

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

class Schedule {
 public:
  void add(SystemNode node);
  void run(World& world);
  bool empty() const { return nodes_.empty(); }
  // Calls `visit(node)` for every system (not set) in run order.
  void for_each_system(const std::function<void(SystemNode&)>& visit);

 private:
  std::vector<SystemNode> nodes_;
};

}  // namespace engine
