/*
 * Prints motion states as text, with the attitude in the order w, x, y, z and a timed state as its
 * timestamp followed by the plain state.
 */
#include "gyrostab/vo/frame.h"

namespace cor {

std::ostream& operator<<(std::ostream& os, const MotionState& s) {
  os << " velocity: " << s.velocity << " postion: " << s.position << " attitude: " << s.attitude.w() << " "
     << s.attitude.x() << " " << s.attitude.y() << " " << s.attitude.z() << std::endl;
  return os;
}

std::ostream& operator<<(std::ostream& os, const TimedMotionState& s) {
  // The state's own output ends the line, so no newline is added here.
  os << s.timestamp << " " << s.state;
  return os;
}

}  // namespace cor
