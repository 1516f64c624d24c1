// A build without a window program (the browser's simulator).
#include "app/window_play.h"

namespace app {

WindowPlay PlayInWindow(const PlayOptions&, const WindowSettings&) {
  return {false, "this build has no window", 0};
}

}  // namespace app
