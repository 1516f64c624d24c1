#pragma once
// The window's icon: the game's home-screen picture (web/make_icons.py) drawn small when the
// game is built and compiled in, so a window has it wherever the program is.

namespace desktop {

struct IconPixels {
  int size = 0;                        // width and height
  const unsigned char* rgb = nullptr;  // size * size pixels, 3 bytes each, rows from the top
};

IconPixels WindowIconPixels();

}  // namespace desktop
