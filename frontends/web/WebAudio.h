#pragma once
#include "platform/Audio.h"
#include "platform/Clock.h"
#include <string>
#include <vector>

namespace pondle::web {

// WebAudio playback of the clips synthesized by src/art. Each clip is made the first time it is needed
// and kept by the page. The browser lets sound start only after the first touch; until then the
// audio context waits, and music asked for earlier starts with that touch.
class WebAudio : public platform::Audio {
public:
  explicit WebAudio(platform::Clock& clock) : clock_(clock) {}
  void SetClip(platform::AudioSource source, const std::string& clip) override;
  void Play(platform::AudioSource source) override;
  void Stop(platform::AudioSource source) override;
  bool IsPlaying(platform::AudioSource source) override;
  void PlayOneShot(platform::AudioSource source, const std::string& clip) override;
  void SetMute(platform::AudioSource source, bool mute) override;
  bool IsMuted(platform::AudioSource source) override { return state(source).muted; }

  // One-shot clips heard (not muted) since the last call, in order.
  std::vector<std::string> TakeHeard();
  // While held, music asked for is only noted, not synthesized: making a piece of music takes longer
  // than a frame, and the first frames of a start should reach the screen first. Letting go makes and
  // starts the music still asked for.
  void HoldMusic(bool hold);

private:
  struct SourceState {
    std::string clip;
    bool playing = false;
    bool muted = false;
    double endsAt = 0; // effects source: when its clip runs out, in seconds of the clock
  };
  SourceState& state(platform::AudioSource s) { return s == platform::AudioSource::Music ? music_ : effects_; }
  // The page's key of a clip, synthesized and handed over first if the page lacks it; its length in seconds.
  std::string Ensure(const std::string& clip, bool music, double* seconds = nullptr);
  double Now() { return double(clock_.NowTicks()) / double(platform::Clock::TicksPerSecond); }

  platform::Clock& clock_;
  SourceState music_, effects_;
  bool holdMusic_ = false;
  std::vector<std::string> heard_;
  std::vector<std::pair<std::string, double>> lengths_;
};

} // namespace pondle::web
