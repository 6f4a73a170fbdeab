#pragma once
#include <cstdint>
#include <vector>

namespace pondle::art {

// An RGBA picture, 8 bits per channel, straight (not premultiplied) alpha, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba; // width * height * 4 bytes

  // Nine-slice pictures stretch their middle and keep their corners: `slice` is the border in the
  // picture's pixels, `sliceUnits` the size that border should have on screen, in UI units.
  int slice = 0;
  float sliceUnits = 0;
  // Backdrops fill their rectangle and keep their aspect, cropping what overflows.
  bool cover = false;
};

} // namespace pondle::art
