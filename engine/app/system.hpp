#pragma once
// Systems and how they are added: one system, an unordered group, or a chain (each link runs
// after the previous one and sees its applied commands), each with run conditions and,
// across plugins, an order before a named system.
//
//   app.add_systems(Update, systems<handle_chat_toggle, update_chat_messages>()
//                               .run_if(in_state(AppState::InGame)));

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/condition.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

using SystemFn = std::function<void(World&)>;

// One node of a schedule: a system (with its own context, so each registration of the same
// function has its own locals and change reference) or a set of nodes.
struct SystemNode {
  std::string name;
  SystemFn fn;
  std::shared_ptr<SystemContext> context;
  std::vector<SystemNode> children;
  bool chained = false;
  // The name of a system this node must run before (empty: none).
  std::string before;
  std::vector<Condition> conditions;
  // One per condition: a condition sees change detection against its own previous run.
  std::vector<std::shared_ptr<SystemContext>> condition_contexts;
  // Time spent and runs made since the app last collected them (once per frame).
  std::chrono::nanoseconds frame_duration{0};
  int frame_runs = 0;
};

class SystemConfig {
 public:
  explicit SystemConfig(SystemNode node) : node_(std::move(node)) {}

  // A condition on the whole group (evaluated once per schedule run) or on the one system.
  SystemConfig run_if(Condition condition) && {
    node_.conditions.push_back(std::move(condition));
    return std::move(*this);
  }
  SystemConfig run_if(Condition condition) & {
    SystemConfig copy = *this;
    copy.node_.conditions.push_back(std::move(condition));
    return copy;
  }

  // Runs the node before the system named `name`, wherever that is registered: ahead of the
  // top-level node holding it when it is in the schedule already; when it is not, its own
  // later registration places it after this node anyway.
  SystemConfig before(std::string name) && {
    node_.before = std::move(name);
    return std::move(*this);
  }
  template <auto F>
  SystemConfig before() && {
    return std::move(*this).before(std::string(detail::function_name<F>()));
  }

  const SystemNode& node() const { return node_; }
  SystemNode take() && { return std::move(node_); }

 private:
  SystemNode node_;
};

// A system from any callable, with the name logs and diagnostics use.
inline SystemConfig system(SystemFn fn, std::string name) {
  SystemNode node;
  node.name = std::move(name);
  node.fn = std::move(fn);
  return SystemConfig(std::move(node));
}

template <auto F>
SystemConfig system() {
  return system(SystemFn(F), std::string(detail::function_name<F>()));
}

inline SystemConfig group(std::vector<SystemConfig> members) {
  SystemNode node;
  node.name = "group";
  for (auto& member : members) node.children.push_back(std::move(member).take());
  return SystemConfig(std::move(node));
}

inline SystemConfig chain(std::vector<SystemConfig> links) {
  SystemNode node = group(std::move(links)).take();
  node.name = "chain";
  node.chained = true;
  return SystemConfig(std::move(node));
}

// An unordered group of systems (run one after another in the order given).
template <auto... F>
SystemConfig systems() {
  return group({system<F>()...});
}

template <auto... F>
SystemConfig chain() {
  return chain({system<F>()...});
}

}  // namespace engine
