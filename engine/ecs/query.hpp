#pragma once
// Queries: iterate the entities that hold every required component and pass every filter.
//
//   for (auto [entity, transform, velocity] :
//        world.query<Entity, const Transform, Velocity, Without<Frozen>>()) { ... }
//
// Terms: `Entity`; `const T` (yields const T&); `T` (yields Mut<T>); `Opt<const T>` (yields
// const T*, null when absent); `Opt<T>` (yields a Mut<T> that may be empty). Filters yield
// nothing: `With<T>`, `Without<T>`, `Added<T>`, `Changed<T>` (against the asking system's
// previous run).
//
// A query walks the tables that hold its table-stored terms, row by row as plain arrays;
// terms on sparse components are looked up per row. When a sparse term is required and its
// set is smaller than those tables, the query walks that set instead. Writes to component
// values keep a running query valid; structural changes (insert, remove, spawn, despawn) go
// through commands while it runs.

#include <expected>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/ecs/world.hpp"

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};
template <class T>
struct Opt {};

enum class QuerySingleError { NoEntities, MultipleEntities };

namespace detail {

struct QueryTicks {
  Tick this_run;
  Tick last_run;
};

// Per-term behaviour. A term may require (or exclude) a column in the tables walked, test
// each row, and yield part of the item:
//   State  what the term needs for the whole query (a sparse set)
//   Bound  what it needs for the table being walked (a column)
//   table_matches(table)  whether the query walks `table`
//   bind(state, bound, table)  before walking a table
//   row_matches(state, bound, entity, row, ticks)  per row, when kRowFilter
//   fetch(state, bound, entity, row, ticks)  the item's part, after row_matches
//   driver(state)  a required sparse set the query may walk instead of tables
template <class Term>
struct QueryTerm;

struct NoState {};

// Defaults: matches every table and row, yields nothing.
struct TermBase {
  static constexpr bool kReadOnly = true;
  static constexpr bool kRowFilter = false;
  static constexpr bool kSparseRequired = false;
  using State = NoState;
  using Bound = NoState;
  static State init(const World&) { return {}; }
  static bool available(const auto&) { return true; }
  static bool table_matches(const Table&) { return true; }
  static void bind(auto&, auto&, Table&) {}
  static bool row_matches(auto&, auto&, Entity, uint32_t, const QueryTicks&) { return true; }
  static std::tuple<> fetch(auto&, auto&, Entity, uint32_t, const QueryTicks&) { return {}; }
  static const SparseSetBase* driver(const auto&) { return nullptr; }
};

template <>
struct QueryTerm<Entity> : TermBase {
  static std::tuple<Entity> fetch(State&, Bound&, Entity entity, uint32_t, const QueryTicks&) {
    return {entity};
  }
};

// ---- table-stored components ----

// A column every walked table has (With, Added, Changed and the value terms).
template <class C>
struct TableRequired : TermBase {
  struct Bound {
    C* values = nullptr;
    TickColumn* ticks = nullptr;
  };
  static bool table_matches(const Table& table) { return table.has(component_id<C>()); }
  static void bind(State&, Bound& bound, Table& table) {
    Column* column = table.column(component_id<C>());
    bound = {static_cast<C*>(column->data()), &column->ticks()};
  }
};

template <class C>
struct TableOptional : TermBase {
  struct Bound {
    C* values = nullptr;
    TickColumn* ticks = nullptr;
  };
  static void bind(State&, Bound& bound, Table& table) {
    Column* column = table.column(component_id<C>());
    bound = column ? Bound{static_cast<C*>(column->data()), &column->ticks()} : Bound{};
  }
};

template <class C>
struct TableRead : TableRequired<C> {
  using typename TableRequired<C>::Bound;
  static std::tuple<const C&> fetch(NoState&, Bound& bound, Entity, uint32_t row,
                                    const QueryTicks&) {
    return {bound.values[row]};
  }
};

template <class C>
struct TableWrite : TableRequired<C> {
  static constexpr bool kReadOnly = false;
  using typename TableRequired<C>::Bound;
  static std::tuple<Mut<C>> fetch(NoState&, Bound& bound, Entity, uint32_t row,
                                  const QueryTicks& ticks) {
    return {Mut<C>(bound.values + row, bound.ticks, row, ticks.this_run, ticks.last_run)};
  }
};

template <class C>
struct TableOptRead : TableOptional<C> {
  using typename TableOptional<C>::Bound;
  static std::tuple<const C*> fetch(NoState&, Bound& bound, Entity, uint32_t row,
                                    const QueryTicks&) {
    return {bound.values ? bound.values + row : nullptr};
  }
};

template <class C>
struct TableOptWrite : TableOptional<C> {
  static constexpr bool kReadOnly = false;
  using typename TableOptional<C>::Bound;
  static std::tuple<Mut<C>> fetch(NoState&, Bound& bound, Entity, uint32_t row,
                                  const QueryTicks& ticks) {
    if (!bound.values) return {Mut<C>()};
    return {Mut<C>(bound.values + row, bound.ticks, row, ticks.this_run, ticks.last_run)};
  }
};

// Tests of a row's ticks against the asking system's previous run.
struct AddedSince {
  bool operator()(const TickColumn& ticks, uint32_t row, Tick last_run) const {
    return ticks.added(row) > last_run;
  }
};
struct ChangedSince {
  bool operator()(const TickColumn& ticks, uint32_t row, Tick last_run) const {
    return ticks.changed(row) > last_run;
  }
};

template <class C, class Test>
struct TableTicks : TableRequired<C> {
  static constexpr bool kRowFilter = true;
  using typename TableRequired<C>::Bound;
  static bool row_matches(NoState&, Bound& bound, Entity, uint32_t row, const QueryTicks& ticks) {
    return Test{}(*bound.ticks, row, ticks.last_run);
  }
};
template <class C>
using TableAdded = TableTicks<C, AddedSince>;
template <class C>
using TableChanged = TableTicks<C, ChangedSince>;

template <class C>
struct TableWithout : TermBase {
  static bool table_matches(const Table& table) { return !table.has(component_id<C>()); }
};

// ---- sparse-set components: looked up per row ----

template <class C>
struct SparseTerm : TermBase {
  struct State {
    SparseSet<C>* set = nullptr;
  };
  struct Bound {
    SparseLookup lookup;  // empty without a set
    uint32_t slot = kAbsent;
  };
  static State init(const World& world) { return {world.sparse_set<C>()}; }
  static void bind(State& state, Bound& bound, Table&) {
    if (state.set) bound.lookup = state.set->lookup();
  }
};

template <class C>
struct SparseRequired : SparseTerm<C> {
  static constexpr bool kRowFilter = true;
  static constexpr bool kSparseRequired = true;
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static bool available(const State& state) { return state.set != nullptr; }
  static const SparseSetBase* driver(const State& state) { return state.set; }
  static bool row_matches(State&, Bound& bound, Entity entity, uint32_t, const QueryTicks&) {
    bound.slot = bound.lookup.slot(entity);
    return bound.slot != kAbsent;
  }
  static std::tuple<> fetch(State&, Bound&, Entity, uint32_t, const QueryTicks&) { return {}; }
};

template <class C>
struct SparseRead : SparseRequired<C> {
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static std::tuple<const C&> fetch(State& state, Bound& bound, Entity, uint32_t,
                                    const QueryTicks&) {
    return {state.set->at_slot(bound.slot)};
  }
};

template <class C>
struct SparseWrite : SparseRequired<C> {
  static constexpr bool kReadOnly = false;
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static std::tuple<Mut<C>> fetch(State& state, Bound& bound, Entity, uint32_t,
                                  const QueryTicks& ticks) {
    return {Mut<C>(&state.set->at_slot(bound.slot), &state.set->ticks(), bound.slot, ticks.this_run,
                   ticks.last_run)};
  }
};

template <class C, class Test>
struct SparseTicks : SparseRequired<C> {
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static bool row_matches(State& state, Bound& bound, Entity entity, uint32_t row,
                          const QueryTicks& ticks) {
    return SparseRequired<C>::row_matches(state, bound, entity, row, ticks) &&
           Test{}(state.set->ticks(), bound.slot, ticks.last_run);
  }
};
template <class C>
using SparseAdded = SparseTicks<C, AddedSince>;
template <class C>
using SparseChanged = SparseTicks<C, ChangedSince>;

template <class C>
struct SparseWithout : SparseTerm<C> {
  static constexpr bool kRowFilter = true;
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static bool row_matches(State&, Bound& bound, Entity entity, uint32_t, const QueryTicks&) {
    return bound.lookup.slot(entity) == kAbsent;
  }
};

template <class C>
struct SparseOptRead : SparseTerm<C> {
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static std::tuple<const C*> fetch(State& state, Bound& bound, Entity entity, uint32_t,
                                    const QueryTicks&) {
    const uint32_t slot = bound.lookup.slot(entity);
    return {slot == kAbsent ? nullptr : &state.set->at_slot(slot)};
  }
};

template <class C>
struct SparseOptWrite : SparseTerm<C> {
  static constexpr bool kReadOnly = false;
  using typename SparseTerm<C>::State;
  using typename SparseTerm<C>::Bound;
  static std::tuple<Mut<C>> fetch(State& state, Bound& bound, Entity entity, uint32_t,
                                  const QueryTicks& ticks) {
    const uint32_t slot = bound.lookup.slot(entity);
    if (slot == kAbsent) return {Mut<C>()};
    return {Mut<C>(&state.set->at_slot(slot), &state.set->ticks(), slot, ticks.this_run,
                   ticks.last_run)};
  }
};

// Picks the table or the sparse-set form of a term by the component's storage.
template <class C, template <class> class InTable, template <class> class InSparseSet>
using StoredTerm = std::conditional_t<is_sparse<C>, InSparseSet<C>, InTable<C>>;

template <class T>
struct QueryTerm<const T> : StoredTerm<T, TableRead, SparseRead> {};
template <class T>
struct QueryTerm : StoredTerm<T, TableWrite, SparseWrite> {};
template <class T>
struct QueryTerm<Opt<const T>> : StoredTerm<T, TableOptRead, SparseOptRead> {};
template <class T>
struct QueryTerm<Opt<T>> : StoredTerm<T, TableOptWrite, SparseOptWrite> {};
template <class T>
struct QueryTerm<With<T>> : StoredTerm<T, TableRequired, SparseRequired> {};
template <class T>
struct QueryTerm<Without<T>> : StoredTerm<T, TableWithout, SparseWithout> {};
template <class T>
struct QueryTerm<Added<T>> : StoredTerm<T, TableAdded, SparseAdded> {};
template <class T>
struct QueryTerm<Changed<T>> : StoredTerm<T, TableChanged, SparseChanged> {};

}  // namespace detail

template <class... Terms>
class Query {
  using States = std::tuple<typename detail::QueryTerm<Terms>::State...>;
  using Bounds = std::tuple<typename detail::QueryTerm<Terms>::Bound...>;
  static constexpr bool kRowFilter = (detail::QueryTerm<Terms>::kRowFilter || ...);
  static constexpr bool kSparseDriver = (detail::QueryTerm<Terms>::kSparseRequired || ...);

 public:
  using Item = decltype(std::tuple_cat(detail::QueryTerm<Terms>::fetch(
      std::declval<typename detail::QueryTerm<Terms>::State&>(),
      std::declval<typename detail::QueryTerm<Terms>::Bound&>(), Entity{}, uint32_t{},
      std::declval<const detail::QueryTicks&>())...));

  Query(const World& world, detail::QueryTicks ticks)
      : world_(&world),
        states_(detail::QueryTerm<Terms>::init(world)...),
        ticks_(ticks),
        tables_(&world.matching_tables<Query>(&table_matches)) {
    available_ = std::apply(
        [](const auto&... states) { return (detail::QueryTerm<Terms>::available(states) && ...); },
        states_);
    if constexpr (kSparseDriver) {
      if (available_) pick_driver();
    }
  }

  struct sentinel {};

  class iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Query* query) : query_(query) {
      if (!query->available_) {
        position_ = end_ = 0;
        return;
      }
      end_ = query->driver_ ? query->driver_->size() : query->tables_->size();
      advance();
    }
    Item operator*() const { return query_->fetch(bounds_, entities_[row_], row_); }
    iterator& operator++() {
      ++row_;
      // The next row of the table, when it matches, without leaving the loop.
      if (row_ < rows_) [[likely]] {
        if constexpr (!kRowFilter) return *this;
        if (query_->row_matches(bounds_, entities_[row_], row_)) [[likely]]
          return *this;
      }
      advance();
      return *this;
    }
    void operator++(int) { ++*this; }
    // Past the last row of the last table (the same test as `++` makes, so a loop makes one).
    bool operator==(sentinel) const { return row_ >= rows_; }

   private:
    // Moves to the next row that matches, from `row_` on (or to the end). Inlined, so the
    // iterator can stay in registers through the loop.
    [[gnu::always_inline]] void advance() {
      for (;;) {
        if constexpr (kRowFilter) {
          while (row_ < rows_ && !query_->row_matches(bounds_, entities_[row_], row_)) ++row_;
        }
        if (row_ < rows_) return;
        if (!next()) return;
      }
    }
    // The next table with rows, or the next candidate of the sparse set walked.
    [[gnu::always_inline]] bool next() {
      for (++position_; position_ < end_; ++position_) {
        if constexpr (kSparseDriver) {
          if (query_->driver_) {
            const Entity entity = query_->driver_->entities()[position_];
            const detail::EntityLocation at = query_->world_->location(entity);
            detail::Table& table = query_->world_->table(at.table);
            if (!table_matches(table)) continue;
            if (&table != table_) bind(table);
            row_ = at.row;
            rows_ = at.row + 1;
            return true;
          }
        }
        detail::Table& table = query_->world_->table((*query_->tables_)[position_]);
        if (table.size() == 0) continue;
        bind(table);
        row_ = 0;
        rows_ = static_cast<uint32_t>(table.size());
        return true;
      }
      return false;
    }
    void bind(detail::Table& table) {
      table_ = &table;
      entities_ = table.entities().data();
      query_->bind(bounds_, table);
    }

    Query* query_ = nullptr;
    size_t position_ = std::numeric_limits<size_t>::max();  // before the first
    size_t end_ = 0;
    uint32_t row_ = 0;
    uint32_t rows_ = 0;
    detail::Table* table_ = nullptr;
    const Entity* entities_ = nullptr;
    mutable Bounds bounds_{};
  };

  iterator begin() { return iterator(this); }
  sentinel end() { return {}; }

  // Calls `body(items...)` for every match: the same as the loop, with the pass over each
  // table as one plain loop.
  template <class F>
  void for_each(F&& body) {
    if (!available_) return;
    if constexpr (kSparseDriver) {
      if (driver_) {
        for (auto&& item : *this) std::apply(body, item);
        return;
      }
    }
    Bounds bounds{};
    for (uint32_t id : *tables_) {
      detail::Table& table = world_->table(id);
      const uint32_t rows = static_cast<uint32_t>(table.size());
      if (rows == 0) continue;
      bind(bounds, table);
      const Entity* entities = table.entities().data();
      for (uint32_t row = 0; row < rows; ++row) {
        if constexpr (kRowFilter) {
          if (!row_matches(bounds, entities[row], row)) continue;
        }
        std::apply(body, fetch(bounds, entities[row], row));
      }
    }
  }

  size_t count() {
    if constexpr (!kRowFilter) {
      if (!available_) return 0;
      size_t n = 0;
      for (uint32_t id : *tables_) n += world_->table(id).size();
      return n;
    } else {
      size_t n = 0;
      for (auto it = begin(); it != end(); ++it) ++n;
      return n;
    }
  }
  bool empty() { return begin() == end(); }

  // The one matching entity's item; none or several is an error value.
  std::expected<Item, QuerySingleError> single() {
    auto it = begin();
    if (it == end()) return std::unexpected(QuerySingleError::NoEntities);
    Item item = *it;
    if (++it != end()) return std::unexpected(QuerySingleError::MultipleEntities);
    return item;
  }

  // The item of `entity` when it matches.
  std::optional<Item> get(Entity entity) {
    Bounds bounds{};
    if (!match_one(bounds, entity)) return std::nullopt;
    return fetch(bounds, entity, world_->location(entity).row);
  }
  bool contains(Entity entity) {
    Bounds bounds{};
    return match_one(bounds, entity);
  }

 private:
  static bool table_matches(const detail::Table& table) {
    return (detail::QueryTerm<Terms>::table_matches(table) && ...);
  }
  void bind(Bounds& bounds, detail::Table& table) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      (detail::QueryTerm<Terms>::bind(std::get<I>(states_), std::get<I>(bounds), table), ...);
    }
    (std::index_sequence_for<Terms...>{});
  }
  bool row_matches(Bounds& bounds, Entity entity, uint32_t row) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return (detail::QueryTerm<Terms>::row_matches(std::get<I>(states_), std::get<I>(bounds),
                                                    entity, row, ticks_) &&
              ...);
    }
    (std::index_sequence_for<Terms...>{});
  }
  // Valid right after row_matches() held for the same row.
  Item fetch(Bounds& bounds, Entity entity, uint32_t row) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return std::tuple_cat(detail::QueryTerm<Terms>::fetch(
          std::get<I>(states_), std::get<I>(bounds), entity, row, ticks_)...);
    }
    (std::index_sequence_for<Terms...>{});
  }
  bool match_one(Bounds& bounds, Entity entity) {
    if (!available_ || !world_->is_alive(entity)) return false;
    const detail::EntityLocation at = world_->location(entity);
    detail::Table& table = world_->table(at.table);
    if (at.table == detail::kReservedTable || !table_matches(table)) return false;
    bind(bounds, table);
    return row_matches(bounds, entity, at.row);
  }
  // Walks the smallest required sparse set when it has fewer entities than the tables.
  void pick_driver() {
    std::apply(
        [&](const auto&... states) {
          (consider_driver(detail::QueryTerm<Terms>::driver(states)), ...);
        },
        states_);
    size_t table_rows = 0;
    for (uint32_t id : *tables_) table_rows += world_->table(id).size();
    if (driver_ && driver_->size() >= table_rows) driver_ = nullptr;
  }
  void consider_driver(const detail::SparseSetBase* set) {
    if (set && (!driver_ || set->size() < driver_->size())) driver_ = set;
  }

  const World* world_;
  States states_;
  detail::QueryTicks ticks_;
  const std::vector<uint32_t>* tables_;
  const detail::SparseSetBase* driver_ = nullptr;
  bool available_ = true;
};

template <class... Terms>
Query<Terms...> World::query() {
  return Query<Terms...>(*this, detail::QueryTicks{change_tick_, last_run()});
}

template <class... Terms>
Query<Terms...> World::query() const {
  static_assert((detail::QueryTerm<Terms>::kReadOnly && ...),
                "a read-only world allows only read-only query terms");
  return Query<Terms...>(*this, detail::QueryTicks{change_tick_, last_run()});
}

}  // namespace engine
