#pragma once
// Component hooks: code that runs when a component type is added to an entity (it had none),
// inserted (added or replaced) or removed (also by despawning). They run where the change is
// applied, which for commands is the sync point:
//
//   world.component_hooks<LocalPlayerInput>().on_add([](World& world, Entity entity) {
//     world.commands().entity(entity).insert(Bindings{});
//   });
//
// Add and insert hooks see the new value; remove hooks run while the value is still there.
// Commands a hook queues are applied right after the command whose change ran it.

#include <functional>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

class World;

using ComponentHook = std::function<void(World&, Entity)>;

class ComponentHooks {
 public:
  ComponentHooks& on_add(ComponentHook hook) {
    add_.push_back(std::move(hook));
    return *this;
  }
  ComponentHooks& on_insert(ComponentHook hook) {
    insert_.push_back(std::move(hook));
    return *this;
  }
  ComponentHooks& on_remove(ComponentHook hook) {
    remove_.push_back(std::move(hook));
    return *this;
  }

  const std::vector<ComponentHook>& add_hooks() const { return add_; }
  const std::vector<ComponentHook>& insert_hooks() const { return insert_; }
  const std::vector<ComponentHook>& remove_hooks() const { return remove_; }

 private:
  std::vector<ComponentHook> add_;
  std::vector<ComponentHook> insert_;
  std::vector<ComponentHook> remove_;
};

}  // namespace engine
