/*
 * Places system trees in a list and runs them, timing each system as it goes. Adding a node first
 * creates contexts throughout its tree, because a run dereferences them without checking. A run
 * tests a node's conditions, then calls its system or descends into its children; contexts and
 * timing counters stay on the nodes between runs.
 */
#include "engine/app/schedule.hpp"

#include <algorithm>

#include "engine/log/log.hpp"

namespace engine {
namespace {

constexpr std::string_view kLog = "engine::app";
constexpr auto kSlowSystem = std::chrono::milliseconds(50);

void give_contexts(SystemNode& node) {
  if (node.fn) {
    node.context = std::make_shared<SystemContext>();
    node.context->name = node.name;
  }
  // Refilled from empty so that entry i belongs to condition i, as run_node expects.
  node.condition_contexts.clear();
  for (const auto& condition : node.conditions) {
    node.condition_contexts.push_back(std::make_shared<SystemContext>());
    node.condition_contexts.back()->name = condition.name();
  }
  for (auto& child : node.children) give_contexts(child);
}

void run_node(SystemNode& node, World& world) {
  for (size_t i = 0; i < node.conditions.size(); ++i) {
    bool holds = false;
    world.run_as(*node.condition_contexts[i], [&] { holds = node.conditions[i](world); });
    // The first false condition skips the later ones as well as the node's whole subtree.
    if (!holds) return;
  }
  if (node.fn) {
    auto start = std::chrono::steady_clock::now();
    world.run_as(*node.context, [&] { node.fn(world); });
    auto took = std::chrono::steady_clock::now() - start;
    node.frame_duration += took;
    ++node.frame_runs;
    if (took > kSlowSystem) {
      log::debug(kLog, "System {} took {} ms", node.name,
                 std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    }
    return;
  }
  for (size_t i = 0; i < node.children.size(); ++i) {
    run_node(node.children[i], world);
    // Three links flush twice; commands from the last wait for an enclosing chain or the end of
    // the run.
    if (node.chained && i + 1 < node.children.size()) world.flush();
  }
}

void visit_systems(SystemNode& node, const std::function<void(SystemNode&)>& visit) {
  if (node.fn) visit(node);
  for (auto& child : node.children) visit_systems(child, visit);
}

}  // namespace

void Schedule::add(SystemNode node) {
  give_contexts(node);
  auto at = nodes_.end();
  if (!node.before.empty()) {
    // Without a match this yields end(), so the node is appended.
    at = std::ranges::find_if(nodes_, [&](SystemNode& existing) {
      bool holds = false;
      visit_systems(existing, [&](SystemNode& system) { holds |= system.name == node.before; });
      return holds;
    });
  }
  nodes_.insert(at, std::move(node));
}

void Schedule::run(World& world) {
  for (auto& node : nodes_) run_node(node, world);
  world.flush();
}

void Schedule::for_each_system(const std::function<void(SystemNode&)>& visit) {
  for (auto& node : nodes_) visit_systems(node, visit);
}

}  // namespace engine
