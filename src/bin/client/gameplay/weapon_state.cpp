/*
 * Gives the weapons and the tool gun's modes their fixed names.
 */
#include "src/bin/client/gameplay/weapon_state.hpp"

namespace client::gameplay::weapons {

std::string_view weapon_display_name(Weapon weapon) {
  switch (weapon) {
    case Weapon::Physgun:
      return "Physics Gun";
    case Weapon::Toolgun:
      return "Tool Gun";
    case Weapon::Camera:
      return "Camera";
    case Weapon::Cigarette:
      return "Cigarette";
  }
  // Reached only by a value outside the enum, such as a cast 4. Without a `default`, compilers can
  // warn about a new weapon left unnamed.
  return "";
}

std::string_view toolgun_mode_name(ToolgunMode mode) {
  switch (mode) {
    case ToolgunMode::Spawner:
      return "Spawner";
    case ToolgunMode::Remover:
      return "Remover";
    case ToolgunMode::Poster:
      return "Poster";
    case ToolgunMode::Weld:
      return "Weld";
  }
  return "";
}

}  // namespace client::gameplay::weapons
