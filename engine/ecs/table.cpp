/*
 * Manages the raw memory behind columns and moves rows between tables, keeping the entity list and
 * the columns in step, so that one row number names the same entity in each of them.
 */
#include "engine/ecs/table.hpp"

#include <algorithm>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/type_info.hpp"

namespace engine::detail {

Column::~Column() {
  if (!data_) return;
  if (!trivial_) {
    for (size_t row = 0; row < size_; ++row) info_->destroy(at(static_cast<uint32_t>(row)));
  }
  ::operator delete (data_, std::align_val_t{info_->align});
}

void Column::grow() {
  const size_t capacity = std::max<size_t>(capacity_ * 2, 16);
  auto* data = static_cast<std::byte*>(
      ::operator new (capacity * info_->size, std::align_val_t{info_->align}));
  if (data_) {
    info_->relocate(data, data_, size_);
    ::operator delete (data_, std::align_val_t{info_->align});
  }
  data_ = data;
  capacity_ = capacity;
  ticks_.reserve(capacity);
}

Table::Table(uint32_t id, std::vector<const ComponentInfo*> components) : id_(id) {
  columns_.reserve(components.size());
  for (const ComponentInfo* info : components) {
    ids_.push_back(info->id);
    // Ids the table lacks stay kNoColumn: components 2 and 5 give columns 0 and 1 at those indices
    // and kNoColumn at 0, 1, 3 and 4.
    if (column_of_.size() <= info->id) column_of_.resize(info->id + 1, kNoColumn);
    column_of_[info->id] = static_cast<uint32_t>(columns_.size());
    columns_.emplace_back(*info);
  }
  in_hierarchy_ = has(component_id<ChildOf>()) || has(component_id<Children>());
}

uint32_t Table::move_row(uint32_t row, Table& to) {
  const uint32_t target = to.add_row(entities_[row]);
  for (uint32_t i = 0; i < columns_.size(); ++i) {
    Column& column = columns_[i];
    if (Column* other = to.column(ids_[i])) {
      // The value now belongs to the other table, so the hole is filled without ending it; a value
      // with no column there is ended instead.
      other->push_from(column, row);
      column.fill_hole(row);
    } else {
      column.swap_remove(row);
    }
  }
  fill_entity_hole(row);
  return target;
}

}  // namespace engine::detail
