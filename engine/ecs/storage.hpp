#pragma once
// Component storage: one sparse set per component type. Values live densely (fast iteration);
// a sparse table maps an entity's index to its slot. Removal swaps the last value into the
// hole, so only structural changes move values, never writes through a query.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/tick.hpp"

namespace engine::detail {

inline constexpr uint32_t kAbsent = UINT32_MAX;

class StorageBase {
 public:
  virtual ~StorageBase() = default;
  virtual bool remove(Entity entity) = 0;
  virtual std::string_view type_name() const = 0;

  bool contains(Entity entity) const { return slot(entity) != kAbsent; }
  uint32_t slot(Entity entity) const {
    if (entity.index >= sparse_.size()) return kAbsent;
    uint32_t slot = sparse_[entity.index];
    return slot != kAbsent && entities_[slot] == entity ? slot : kAbsent;
  }
  size_t size() const { return entities_.size(); }
  const std::vector<Entity>& entities() const { return entities_; }
  Tick& added_tick(uint32_t slot) { return added_[slot]; }
  Tick& changed_tick(uint32_t slot) { return changed_[slot]; }

 protected:
  std::vector<uint32_t> sparse_;
  std::vector<Entity> entities_;
  // Apart, so a pass that writes values touches only the changed ticks.
  std::vector<Tick> added_;
  std::vector<Tick> changed_;
};

template <class T>
class Storage final : public StorageBase {
 public:
  explicit Storage(std::string_view name) : name_(name) {}

  std::string_view type_name() const override { return name_; }

  // Inserts or replaces; a replaced value counts as changed, not added.
  T& insert(Entity entity, T value, Tick tick) {
    uint32_t existing = slot(entity);
    if (existing != kAbsent) {
      data_[existing] = std::move(value);
      changed_[existing] = tick;
      return data_[existing];
    }
    if (entity.index >= sparse_.size()) sparse_.resize(entity.index + 1, kAbsent);
    sparse_[entity.index] = static_cast<uint32_t>(entities_.size());
    entities_.push_back(entity);
    added_.push_back(tick);
    changed_.push_back(tick);
    data_.push_back(std::move(value));
    return data_.back();
  }

  bool remove(Entity entity) override {
    uint32_t hole = slot(entity);
    if (hole == kAbsent) return false;
    uint32_t last = static_cast<uint32_t>(entities_.size() - 1);
    if (hole != last) {
      entities_[hole] = entities_[last];
      added_[hole] = added_[last];
      changed_[hole] = changed_[last];
      data_[hole] = std::move(data_[last]);
      sparse_[entities_[hole].index] = hole;
    }
    entities_.pop_back();
    added_.pop_back();
    changed_.pop_back();
    data_.pop_back();
    sparse_[entity.index] = kAbsent;
    return true;
  }

  // Removes and returns the value, for moves between entities.
  std::optional<T> take(Entity entity) {
    uint32_t at = slot(entity);
    if (at == kAbsent) return std::nullopt;
    std::optional<T> value(std::move(data_[at]));
    remove(entity);
    return value;
  }

  T* get(Entity entity) {
    uint32_t at = slot(entity);
    return at == kAbsent ? nullptr : &data_[at];
  }
  T& at_slot(uint32_t slot) { return data_[slot]; }

 private:
  std::string_view name_;
  std::vector<T> data_;
};

}  // namespace engine::detail
