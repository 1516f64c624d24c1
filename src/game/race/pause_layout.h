#pragma once
// Where the race screen's pause button and the pause panel's buttons sit, in screen pixels
// (origin bottom-left, y up), so that the front end's taps and the renderer's picture agree.
#include "engine/ui_input.h"

namespace game {

struct PauseLayout {
  engine::ScreenRect button;  // the pause button, top left of the race screen
  engine::ScreenRect card;    // the panel behind the paused buttons
  engine::ScreenRect title;   // "PAUSED"
  // In reading order: a column, or two rows of two where a column does not fit under the
  // progress bar (a phone held sideways). RESTART is last, away from RESUME: it gives the race
  // up.
  engine::ScreenRect resume, sound, haptics, restart;
};

PauseLayout LayOutPause(int screenWidth, int screenHeight);

}  // namespace game
