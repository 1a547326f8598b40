#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/ecs/type_info.hpp"
#include "engine/render/visibility.hpp"

// Immediate debug drawing: lines, boxes and spheres added during a frame are drawn at its end and
// then forgotten, so a debug view adds its shapes again every frame it wants them. Shapes belong to
// a group, named by a tag type, that can be switched off and styled as one.

namespace engine::render {

/// The group of shapes added through `Gizmos` without naming one.
struct DefaultGizmoGroup {};

/// How a group's shapes are drawn.
struct GizmoConfig {
  bool enabled = true;
  /// Nearer surfaces hide the lines; off draws them over everything.
  bool depth_test = true;
  /// Cameras that share a layer with the group draw it.
  RenderLayers layers;
};

/// One end of a line: world position and linear RGBA colour.
struct GizmoVertex {
  glm::vec4 position;
  glm::vec4 color;
};

/// The lines of one group, two vertices each.
class GizmoBuffer {
 public:
  void line(glm::vec3 start, glm::vec3 end, glm::vec4 color);
  /// The edges of the unit cube (-0.5 to 0.5) placed by `world_from_local`.
  void cuboid(const glm::mat4& world_from_local, glm::vec4 color);
  /// Three great circles around `centre`, one per axis plane.
  void sphere(glm::vec3 centre, float radius, glm::vec4 color);

  const std::vector<GizmoVertex>& vertices() const { return vertices_; }
  void clear() { vertices_.clear(); }

 private:
  std::vector<GizmoVertex> vertices_;
};

/// Resource: this frame's shapes, by group. The render plugin draws and clears it each frame.
class Gizmos {
 public:
  void line(glm::vec3 start, glm::vec3 end, glm::vec4 color) {
    group<DefaultGizmoGroup>().line(start, end, color);
  }
  void cuboid(const glm::mat4& world_from_local, glm::vec4 color) {
    group<DefaultGizmoGroup>().cuboid(world_from_local, color);
  }
  void sphere(glm::vec3 centre, float radius, glm::vec4 color) {
    group<DefaultGizmoGroup>().sphere(centre, radius, color);
  }
  template <class Group>
  GizmoBuffer& group() {
    return groups_[engine::detail::type_id<Group>()];
  }
  /// Calls `f(group id, buffer)` for every group with shapes this frame.
  template <class F>
  void for_each_group(F&& f) const {
    for (const auto& [id, buffer] : groups_) {
      if (!buffer.vertices().empty()) f(id, buffer);
    }
  }
  void clear();

 private:
  std::map<std::uint32_t, GizmoBuffer> groups_;
};

/// Resource: the configuration of every group. A group is registered once (the render plugin
/// registers `DefaultGizmoGroup`); shapes of a group never registered draw with the defaults.
class GizmoConfigStore {
 public:
  template <class Group>
  void register_group(GizmoConfig config = {}) {
    configs_.try_emplace(engine::detail::type_id<Group>(),
                         Entry{config, std::string(engine::detail::type_name<Group>())});
  }
  /// The group's configuration; asking for a group never registered is a start-up fault and stops
  /// the program naming the group.
  template <class Group>
  GizmoConfig& config() {
    auto found = configs_.find(engine::detail::type_id<Group>());
    if (found == configs_.end()) missing_group(engine::detail::type_name<Group>());
    return found->second.config;
  }
  /// The configuration by group id, or nothing for a group never registered.
  const GizmoConfig* find(std::uint32_t group_id) const;

 private:
  [[noreturn]] static void missing_group(std::string_view name);
  struct Entry {
    GizmoConfig config;
    std::string name;
  };
  std::map<std::uint32_t, Entry> configs_;
};

}  // namespace engine::render
