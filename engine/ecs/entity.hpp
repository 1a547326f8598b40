#pragma once
// Generational entity ids: an index into the world's tables plus the generation of that
// index, so a handle kept after its entity was despawned never finds the index's next owner.

#include <cstdint>
#include <functional>
#include <vector>

#include <fmt/format.h>

namespace engine {

struct Entity {
  uint32_t index = UINT32_MAX;
  uint32_t generation = 0;

  static constexpr Entity null() { return {}; }
  constexpr bool is_null() const { return index == UINT32_MAX; }
  // One number for logs and maps: generation in the high half.
  constexpr uint64_t bits() const { return (uint64_t{generation} << 32) | index; }
  friend constexpr bool operator==(Entity, Entity) = default;
  friend constexpr auto operator<=>(Entity a, Entity b) { return a.bits() <=> b.bits(); }
};

// Hands out entity ids, reusing freed indices with a bumped generation.
class EntityAllocator {
 public:
  Entity allocate() {
    ++alive_count_;
    if (!free_.empty()) {
      const uint32_t index = free_.back();
      free_.pop_back();
      Slot& slot = slots_[index];
      slot.serial = next_serial_++;
      return Entity{index, slot.generation};
    }
    const uint32_t index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({next_serial_++, 0});
    return Entity{index, 0};
  }

  // Returns false when `entity` is not alive (already freed, or a stale handle).
  bool free(Entity entity) {
    if (!is_alive(entity)) return false;
    free_alive(entity.index);
    return true;
  }
  // Frees the index of an entity known to be alive.
  void free_alive(uint32_t index) {
    Slot& slot = slots_[index];
    slot.serial = 0;
    ++slot.generation;
    free_.push_back(index);
    --alive_count_;
  }

  bool is_alive(Entity entity) const {
    if (entity.index >= slots_.size()) return false;
    const Slot& slot = slots_[entity.index];
    return slot.generation == entity.generation && slot.serial != 0;
  }

  size_t alive_count() const { return alive_count_; }
  // Increases with every allocation, so it orders entities by when they were spawned (ids are
  // reused and say nothing about that); 0 for an entity that is not alive.
  uint64_t spawn_serial(Entity entity) const {
    return is_alive(entity) ? slots_[entity.index].serial : 0;
  }
  // One past the highest index ever handed out.
  uint32_t index_bound() const { return static_cast<uint32_t>(slots_.size()); }
  // The live entity at `index`, or null.
  Entity at(uint32_t index) const {
    if (index >= slots_.size() || slots_[index].serial == 0) return Entity::null();
    return Entity{index, slots_[index].generation};
  }

 private:
  // What an alive check reads sits together: one cache line per look-up.
  struct Slot {
    uint64_t serial;  // 0 while the index is free
    uint32_t generation;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  uint64_t next_serial_ = 1;
  size_t alive_count_ = 0;
};

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
  size_t operator()(engine::Entity entity) const noexcept {
    return std::hash<uint64_t>{}(entity.bits());
  }
};

template <>
struct fmt::formatter<engine::Entity> : fmt::formatter<std::string_view> {
  auto format(engine::Entity entity, fmt::format_context& context) const {
    if (entity.is_null()) return fmt::format_to(context.out(), "Entity(null)");
    return fmt::format_to(context.out(), "{}v{}", entity.index, entity.generation);
  }
};
