#pragma once
// A table: the entities that have exactly one set of (table-stored) components, one row each,
// and a column per component. Removing a row moves the last row into its place.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/ecs/column.hpp"
#include "engine/ecs/entity.hpp"

namespace engine::detail {

inline constexpr uint32_t kNoColumn = UINT32_MAX;
inline constexpr uint32_t kNoTable = UINT32_MAX;
// The table of entities without table-stored components, and a table that never has rows: it
// holds the place of entities reserved by commands until they get components.
inline constexpr uint32_t kEmptyTable = 0;
inline constexpr uint32_t kReservedTable = 1;

class Table {
 public:
  // `components` sorted by id, without repeats.
  Table(uint32_t id, std::vector<const ComponentInfo*> components);

  uint32_t id() const { return id_; }
  size_t size() const { return entities_.size(); }
  const std::vector<Entity>& entities() const { return entities_; }
  std::span<const uint32_t> component_ids() const { return ids_; }
  // Whether its rows have a parent or children: despawning those takes more work.
  bool in_hierarchy() const { return in_hierarchy_; }

  uint32_t column_index(uint32_t component) const {
    return component < column_of_.size() ? column_of_[component] : kNoColumn;
  }
  bool has(uint32_t component) const { return column_index(component) != kNoColumn; }
  Column& column_at(uint32_t index) { return columns_[index]; }
  // The column of `component`, or null.
  Column* column(uint32_t component) {
    const uint32_t index = column_index(component);
    return index == kNoColumn ? nullptr : &columns_[index];
  }

  // Appends a row for `entity`; the caller then pushes one value onto every column.
  uint32_t add_row(Entity entity) {
    entities_.push_back(entity);
    return static_cast<uint32_t>(entities_.size() - 1);
  }
  // Moves `row` into a new row of `to`: values of the components both have move over, the
  // others end. Returns the new row; the caller pushes the components `to` adds.
  uint32_t move_row(uint32_t row, Table& to);
  // Ends every value of `row` and fills the hole.
  [[gnu::always_inline]] void remove_row(uint32_t row) {
    for (Column& column : columns_) column.swap_remove(row);
    fill_entity_hole(row);
  }
  // The entity whose row the last removal or move filled (null when the last row went).
  Entity moved_into_hole() const { return moved_; }

  // The table with `component` more (or less), when known already.
  uint32_t table_with(uint32_t component) const { return edge(component).with; }
  uint32_t table_without(uint32_t component) const { return edge(component).without; }
  void remember_with(uint32_t component, uint32_t table) { edge(component).with = table; }
  void remember_without(uint32_t component, uint32_t table) { edge(component).without = table; }

 private:
  struct Edge {
    uint32_t component;
    uint32_t with;
    uint32_t without;
  };
  Edge edge(uint32_t component) const {
    for (const Edge& edge : edges_) {
      if (edge.component == component) return edge;
    }
    return {component, kNoTable, kNoTable};
  }
  Edge& edge(uint32_t component) {
    for (Edge& edge : edges_) {
      if (edge.component == component) return edge;
    }
    return edges_.emplace_back(Edge{component, kNoTable, kNoTable});
  }
  void fill_entity_hole(uint32_t row) {
    const uint32_t last = static_cast<uint32_t>(entities_.size() - 1);
    moved_ = row == last ? Entity::null() : entities_[last];
    entities_[row] = entities_[last];
    entities_.pop_back();
  }

  uint32_t id_;
  std::vector<uint32_t> ids_;
  std::vector<Column> columns_;
  std::vector<uint32_t> column_of_;  // by component id
  std::vector<Entity> entities_;
  Entity moved_;
  std::vector<Edge> edges_;
  bool in_hierarchy_ = false;
};

}  // namespace engine::detail
