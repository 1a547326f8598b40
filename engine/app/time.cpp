/*
 * Changes the virtual clock's cap only when the new value is positive, so max_delta_ stays above
 * zero.
 */
#include "engine/app/time.hpp"

#include "engine/log/log.hpp"

namespace engine {

bool VirtualTime::set_max_delta(Duration max_delta) {
  if (max_delta <= Duration{0}) {
    log::warn("engine::app", "Refused a maximum frame delta of {} ns: it must be positive",
              max_delta.count());
    return false;
  }
  max_delta_ = max_delta;
  return true;
}

}  // namespace engine
