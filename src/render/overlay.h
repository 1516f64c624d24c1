#pragma once
// What is drawn over the scene at the front end's request: the race screen's pause button, the
// pause panel and what its rows read, the frame-time text. The windows' frame loop fills it
// (frontend::GameLoop::overlay) for the desktop and the page alike; `towline shot` sets it
// itself. A plain description, so that code which does not draw can fill it.
#include <string>

namespace render {

struct Overlay {
  bool paused = false;       // dim the frame, show "PAUSED" and the pause panel
  std::string info;          // small text top-left (frame-time display), empty = none
  bool hideText = false;     // texts are laid out but not drawn: what lies behind them shows
  bool report = false;       // also list what the frame shows (DrawList::shown, towline shot)
  bool pauseButton = false;  // the race screen's pause button (top left)
  bool soundOn = true, hapticsOn = true;  // what the pause panel's toggles read
  bool restartOn = true;  // the panel's RESTART acts (a race under way), else it is dimmed
};

}  // namespace render
