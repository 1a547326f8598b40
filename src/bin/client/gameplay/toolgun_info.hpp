#pragma once
// The tool gun's info panel: the mode and what the next click does, shown while the tool gun is
// equipped.

#include <string>
#include <string_view>

#include "engine/ecs/world.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"

namespace client::gameplay::weapons {

// An object type as the tool gun's toasts name it ("Box", "Custom Object").
std::string_view toast_name(const quarvel::protocol::WorldObjectType& type);
// An object type as the info panel names it ("Box", "Custom").
std::string_view info_panel_name(const quarvel::protocol::WorldObjectType& type);

// Marks the info panel's text node.
struct ToolgunInfoDisplay {};

// Appends a URL of at most 30 bytes whole, a longer one as "..." and its end: its last 27
// bytes, or fewer where the 27th byte from the end is inside a UTF-8 character.
void write_shortened_url(std::string_view url, std::string& out);

// Replaces `out` with the panel's text for the tool gun's state (reusing its storage).
void write_toolgun_info_text(const WeaponState& state, std::string& out);

void update_toolgun_info_display(engine::World& world);

}  // namespace client::gameplay::weapons
