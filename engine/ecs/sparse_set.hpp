#pragma once
// Sparse-set storage, for components marked sparse (see component.hpp): values live densely;
// a sparse table maps an entity's index to its slot. Adding and removing touch only this
// storage, never the entity's table. Removal swaps the last value into the hole.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/tick_column.hpp"

namespace engine::detail {

inline constexpr uint32_t kAbsent = UINT32_MAX;

// A sparse set's look-up arrays, taken once for a pass that makes no structural change.
struct SparseLookup {
  const uint32_t* sparse = nullptr;
  size_t sparse_size = 0;
  const Entity* entities = nullptr;

  uint32_t slot(Entity entity) const {
    if (entity.index >= sparse_size) return kAbsent;
    const uint32_t slot = sparse[entity.index];
    return slot != kAbsent && entities[slot] == entity ? slot : kAbsent;
  }
};

class SparseSetBase {
 public:
  virtual ~SparseSetBase() = default;
  virtual bool remove(Entity entity) = 0;

  bool contains(Entity entity) const { return slot(entity) != kAbsent; }
  uint32_t slot(Entity entity) const { return lookup().slot(entity); }
  SparseLookup lookup() const { return {sparse_.data(), sparse_.size(), entities_.data()}; }
  size_t size() const { return entities_.size(); }
  const std::vector<Entity>& entities() const { return entities_; }
  TickColumn& ticks() { return ticks_; }

 protected:
  std::vector<uint32_t> sparse_;
  std::vector<Entity> entities_;
  TickColumn ticks_;
};

template <class T>
class SparseSet final : public SparseSetBase {
 public:
  // Inserts or replaces; returns whether the value is new (a replaced one counts as changed).
  bool insert(Entity entity, T value, Tick tick) {
    uint32_t existing = slot(entity);
    if (existing != kAbsent) {
      data_[existing] = std::move(value);
      ticks_.set_changed(existing, tick);
      return false;
    }
    if (entity.index >= sparse_.size()) sparse_.resize(entity.index + 1, kAbsent);
    sparse_[entity.index] = static_cast<uint32_t>(entities_.size());
    entities_.push_back(entity);
    ticks_.push(tick, tick);
    data_.push_back(std::move(value));
    return true;
  }

  bool remove(Entity entity) override {
    uint32_t hole = slot(entity);
    if (hole == kAbsent) return false;
    uint32_t last = static_cast<uint32_t>(entities_.size() - 1);
    if (hole != last) {
      entities_[hole] = entities_[last];
      data_[hole] = std::move(data_[last]);
      sparse_[entities_[hole].index] = hole;
    }
    ticks_.fill_hole(hole);
    entities_.pop_back();
    data_.pop_back();
    sparse_[entity.index] = kAbsent;
    return true;
  }

  T* get(Entity entity) {
    uint32_t at = slot(entity);
    return at == kAbsent ? nullptr : &data_[at];
  }
  T& at_slot(uint32_t slot) { return data_[slot]; }

 private:
  std::vector<T> data_;
};

}  // namespace engine::detail
