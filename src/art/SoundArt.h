#pragma once
#include <string>
#include <vector>

namespace pondle::art {

// Mono PCM samples in [-1, 1].
struct Clip {
  int sampleRate = 0;
  std::vector<float> samples;
  bool loop = false; // tunes loop; effects play once

  double Seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};

// Synthesizes the game's tunes and effects by name (art/Catalog.h). An unknown name gives a short
// silent clip.
class SoundArt {
public:
  static constexpr int DefaultRate = 24000;
  // `music` picks the tune where a name is both a tune and an effect ("BONUS").
  static Clip Synthesize(const std::string& name, bool music, int sampleRate = DefaultRate);

private:
  static Clip Tune(int which, int sampleRate);
  static Clip Effect(const std::string& name, int sampleRate);
};

} // namespace pondle::art
