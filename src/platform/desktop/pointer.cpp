/*
 * Scales window points or 0..1 touch fractions to drawable pixels and flips y.
 */
#include "platform/desktop/pointer.h"

namespace desktop {

GamePoint FromWindow(float x, float y, Size window, Size drawable) {
  // A window of zero size keeps scale 1 instead of dividing by zero.
  float sx = window.width > 0 ? static_cast<float>(drawable.width) / window.width : 1.f;
  float sy = window.height > 0 ? static_cast<float>(drawable.height) / window.height : 1.f;
  return {x * sx, drawable.height - y * sy};
}

GamePoint FromTouch(float nx, float ny, Size drawable) {
  return {nx * drawable.width, (1.f - ny) * drawable.height};
}

}  // namespace desktop
