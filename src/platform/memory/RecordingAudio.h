#pragma once
#include "platform/Audio.h"
#include <string>
#include <vector>

namespace pondle::platform {

// Plays nothing; records every call so tests and the simulator can see what would be heard.
class RecordingAudio : public platform::Audio {
public:
  struct Event {
    std::string what; // "play", "stop", "oneshot", "mute", "unmute", "clip"
    platform::AudioSource source;
    std::string clip;
    bool muted = false; // the source was muted: nothing was heard
  };
  void SetClip(platform::AudioSource source, const std::string& clip) override;
  void Play(platform::AudioSource source) override;
  void Stop(platform::AudioSource source) override;
  bool IsPlaying(platform::AudioSource source) override { return state(source).playing; }
  void PlayOneShot(platform::AudioSource source, const std::string& clip) override;
  void SetMute(platform::AudioSource source, bool mute) override;
  bool IsMuted(platform::AudioSource source) override { return state(source).muted; }

  // The clip a source holds (what it plays or would play).
  const std::string& Clip(platform::AudioSource source) { return state(source).clip; }
  const std::vector<Event>& Events() const { return events_; }
  // One-shot clips heard since the last call (those on a muted source were silent), in order,
  // and forgets them.
  std::vector<std::string> TakeOneShots();

private:
  struct SourceState {
    std::string clip;
    bool playing = false;
    bool muted = false;
  };
  SourceState& state(platform::AudioSource s) { return s == platform::AudioSource::Music ? music_ : effects_; }
  SourceState music_, effects_;
  std::vector<Event> events_;
  std::size_t oneShotsTaken_ = 0;
};

} // namespace pondle::platform
