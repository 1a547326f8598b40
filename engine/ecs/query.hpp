#pragma once
// Queries: iterate the entities that hold every required component and pass every filter.
//
//   for (auto [entity, transform, velocity] :
//        world.query<Entity, const Transform, Velocity, Without<Frozen>>()) { ... }
//
// Terms: `Entity`; `const T` (yields const T&); `T` (yields Mut<T>); `Opt<const T>` (yields
// const T*, null when absent); `Opt<T>` (yields a Mut<T> that may be empty). Filters yield
// nothing: `With<T>`, `Without<T>`, `Added<T>`, `Changed<T>` (against the asking system's
// previous run). One pass at a time: an item is read right after its match. Iteration walks the smallest required storage by position, so it stays
// valid while the loop writes component values; structural changes go through commands.

#include <expected>
#include <optional>
#include <tuple>
#include <type_traits>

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

// Where the candidate came from: its position in the driving storage (if any).
struct Candidate {
  Entity entity;
  const StorageBase* driver;
  size_t position;
};

// The slot of the candidate in `storage`: free for the driving storage, cheap when the
// storage holds its entities in the driver's order (components inserted together).
inline uint32_t slot_of(const StorageBase& storage, const Candidate& candidate) {
  if (&storage == candidate.driver) return static_cast<uint32_t>(candidate.position);
  const auto& entities = storage.entities();
  if (candidate.position < entities.size() && entities[candidate.position] == candidate.entity) {
    return static_cast<uint32_t>(candidate.position);
  }
  return storage.slot(candidate.entity);
}

// Per-term behaviour. `driver()` names the storage the term requires (null: none required);
// `matches()` tests an entity and remembers its slot for `fetch()`.
template <class Term>
struct QueryTerm;

template <>
struct QueryTerm<Entity> {
  static constexpr bool kReadOnly = true;
  struct State {};
  static State init(const World&) { return {}; }
  static bool available(const State&) { return true; }
  static const StorageBase* driver(const State&) { return nullptr; }
  static bool matches(State&, const Candidate&, const QueryTicks&) { return true; }
  static std::tuple<Entity> fetch(State&, Entity entity, const QueryTicks&) { return {entity}; }
};

// A required component, read or written.
template <class T>
struct RequiredTerm {
  using C = std::remove_const_t<T>;
  struct State {
    Storage<C>* storage;
    uint32_t slot = kAbsent;
  };
  static State init(const World& world) { return {world.storage<C>()}; }
  static bool available(const State& state) { return state.storage != nullptr; }
  static const StorageBase* driver(const State& state) { return state.storage; }
  static bool matches(State& state, const Candidate& candidate, const QueryTicks&) {
    state.slot = slot_of(*state.storage, candidate);
    return state.slot != kAbsent;
  }
};

template <class T>
struct QueryTerm<const T> : RequiredTerm<const T> {
  static constexpr bool kReadOnly = true;
  using State = typename RequiredTerm<const T>::State;
  static std::tuple<const T&> fetch(State& state, Entity, const QueryTicks&) {
    return {state.storage->at_slot(state.slot)};
  }
};

template <class T>
struct QueryTerm : RequiredTerm<T> {
  static constexpr bool kReadOnly = false;
  using State = typename RequiredTerm<T>::State;
  static std::tuple<Mut<T>> fetch(State& state, Entity, const QueryTicks& ticks) {
    auto* storage = state.storage;
    return {Mut<T>(&storage->at_slot(state.slot), &storage->added_tick(state.slot),
                   &storage->changed_tick(state.slot), ticks.this_run, ticks.last_run)};
  }
};

template <class T>
struct OptionalTerm {
  using C = std::remove_const_t<T>;
  struct State {
    Storage<C>* storage;
  };
  static State init(const World& world) { return {world.storage<C>()}; }
  static bool available(const State&) { return true; }
  static const StorageBase* driver(const State&) { return nullptr; }
  static bool matches(State&, const Candidate&, const QueryTicks&) { return true; }
};

template <class T>
struct QueryTerm<Opt<const T>> : OptionalTerm<T> {
  static constexpr bool kReadOnly = true;
  using State = typename OptionalTerm<T>::State;
  static std::tuple<const T*> fetch(State& state, Entity entity, const QueryTicks&) {
    return {state.storage ? state.storage->get(entity) : nullptr};
  }
};

template <class T>
struct QueryTerm<Opt<T>> : OptionalTerm<T> {
  static constexpr bool kReadOnly = false;
  using State = typename OptionalTerm<T>::State;
  static std::tuple<Mut<T>> fetch(State& state, Entity entity, const QueryTicks& ticks) {
    uint32_t slot = state.storage ? state.storage->slot(entity) : kAbsent;
    if (slot == kAbsent) return {Mut<T>()};
    auto* storage = state.storage;
    return {Mut<T>(&storage->at_slot(slot), &storage->added_tick(slot), &storage->changed_tick(slot),
                   ticks.this_run, ticks.last_run)};
  }
};

// Filters: required (With, Added, Changed) or excluding (Without) a component, yielding nothing.
template <class T, class Test>
struct FilterTerm {
  static constexpr bool kReadOnly = true;
  struct State {
    Storage<T>* storage;
  };
  static State init(const World& world) { return {world.storage<T>()}; }
  static bool available(const State& state) { return state.storage != nullptr; }
  static const StorageBase* driver(const State& state) { return state.storage; }
  static bool matches(State& state, const Candidate& candidate, const QueryTicks& ticks) {
    uint32_t slot = slot_of(*state.storage, candidate);
    return slot != kAbsent && Test{}(*state.storage, slot, ticks);
  }
  static std::tuple<> fetch(State&, Entity, const QueryTicks&) { return {}; }
};

struct AnyTicks {
  bool operator()(StorageBase&, uint32_t, const QueryTicks&) const { return true; }
};
struct AddedTicks {
  bool operator()(StorageBase& s, uint32_t slot, const QueryTicks& q) const {
    return s.added_tick(slot) > q.last_run;
  }
};
struct ChangedTicks {
  bool operator()(StorageBase& s, uint32_t slot, const QueryTicks& q) const {
    return s.changed_tick(slot) > q.last_run;
  }
};

template <class T>
struct QueryTerm<With<T>> : FilterTerm<T, AnyTicks> {};
template <class T>
struct QueryTerm<Added<T>> : FilterTerm<T, AddedTicks> {};
template <class T>
struct QueryTerm<Changed<T>> : FilterTerm<T, ChangedTicks> {};

template <class T>
struct QueryTerm<Without<T>> {
  static constexpr bool kReadOnly = true;
  struct State {
    Storage<T>* storage;
  };
  static State init(const World& world) { return {world.storage<T>()}; }
  static bool available(const State&) { return true; }
  static const StorageBase* driver(const State&) { return nullptr; }
  static bool matches(State& state, const Candidate& candidate, const QueryTicks&) {
    return !state.storage || !state.storage->contains(candidate.entity);
  }
  static std::tuple<> fetch(State&, Entity, const QueryTicks&) { return {}; }
};

}  // namespace detail

template <class... Terms>
class Query {
  using States = std::tuple<typename detail::QueryTerm<Terms>::State...>;

 public:
  using Item = decltype(std::tuple_cat(detail::QueryTerm<Terms>::fetch(
      std::declval<typename detail::QueryTerm<Terms>::State&>(), Entity{},
      std::declval<const detail::QueryTicks&>())...));

  Query(const World& world, detail::QueryTicks ticks)
      : world_(&world), states_(detail::QueryTerm<Terms>::init(world)...), ticks_(ticks) {
    available_ = std::apply(
        [](const auto&... states) {
          return (detail::QueryTerm<Terms>::available(states) && ...);
        },
        states_);
    std::apply(
        [&](const auto&... states) {
          (pick_driver(detail::QueryTerm<Terms>::driver(states)), ...);
        },
        states_);
  }

  class iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(Query* query, size_t position)
        : query_(query), position_(position), end_(query->candidate_count()) {
      settle();
    }
    Item operator*() const { return query_->fetch(query_->candidate(position_).entity); }
    iterator& operator++() {
      ++position_;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& other) const { return position_ == other.position_; }

   private:
    // Moves forward to the next matching candidate (or the end).
    void settle() {
      while (position_ < end_ && !query_->matches(query_->candidate(position_))) ++position_;
    }
    Query* query_ = nullptr;
    size_t position_ = 0;
    size_t end_ = 0;
  };

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, candidate_count()); }

  // Calls `body(items...)` for every match: the same as the loop, but lets the compiler keep
  // the whole pass in one function.
  template <class F>
  void for_each(F&& body) {
    size_t end = candidate_count();
    for (size_t position = 0; position < end; ++position) {
      detail::Candidate c = candidate(position);
      if (matches(c)) std::apply(body, fetch(c.entity));
    }
  }

  size_t count() {
    size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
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
    if (!world_->is_alive(entity) || !matches({entity, nullptr, SIZE_MAX})) return std::nullopt;
    return fetch(entity);
  }
  bool contains(Entity entity) {
    return world_->is_alive(entity) && matches({entity, nullptr, SIZE_MAX});
  }

 private:
  void pick_driver(const detail::StorageBase* storage) {
    if (storage && (!driver_ || storage->size() < driver_->size())) driver_ = storage;
  }
  size_t candidate_count() const {
    if (!available_) return 0;
    return driver_ ? driver_->size() : world_->entities().index_bound();
  }
  detail::Candidate candidate(size_t position) const {
    Entity entity = driver_ ? driver_->entities()[position]
                            : world_->entities().at(static_cast<uint32_t>(position));
    return {entity, driver_, position};
  }
  bool matches(const detail::Candidate& candidate) {
    if (candidate.entity.is_null()) return false;
    return std::apply(
        [&](auto&... states) {
          return (detail::QueryTerm<Terms>::matches(states, candidate, ticks_) && ...);
        },
        states_);
  }
  // Valid right after matches(entity) returned true.
  Item fetch(Entity entity) {
    return std::apply(
        [&](auto&... states) {
          return std::tuple_cat(detail::QueryTerm<Terms>::fetch(states, entity, ticks_)...);
        },
        states_);
  }

  const World* world_;
  States states_;
  detail::QueryTicks ticks_;
  const detail::StorageBase* driver_ = nullptr;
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
