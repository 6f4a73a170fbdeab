/*
 * Keeps a clip, playing and muted state per source and logs the calls that act on it in one event
 * list. TakeOneShots reads that list from a mark and leaves the events in place.
 */
#include "platform/memory/RecordingAudio.h"

namespace pondle::platform {

void RecordingAudio::SetClip(platform::AudioSource source, const std::string& clip) {
  state(source).clip = clip;
  events_.push_back({"clip", source, clip});
}

void RecordingAudio::Play(platform::AudioSource source) {
  // A source without a clip does not count as playing.
  state(source).playing = !state(source).clip.empty();
  events_.push_back({"play", source, state(source).clip});
}

void RecordingAudio::Stop(platform::AudioSource source) {
  state(source).playing = false;
  events_.push_back({"stop", source, state(source).clip});
}

void RecordingAudio::PlayOneShot(platform::AudioSource source, const std::string& clip) {
  // The mute state is copied now, so a later SetMute does not alter whether this clip was heard.
  events_.push_back({"oneshot", source, clip, state(source).muted});
}

void RecordingAudio::SetMute(platform::AudioSource source, bool mute) {
  state(source).muted = mute;
  events_.push_back({mute ? "mute" : "unmute", source, state(source).clip});
}

std::vector<std::string> RecordingAudio::TakeOneShots() {
  std::vector<std::string> shots;
  for (std::size_t i = oneShotsTaken_; i < events_.size(); ++i)
    if (events_[i].what == "oneshot" && !events_[i].muted) shots.push_back(events_[i].clip);
  oneShotsTaken_ = events_.size();
  return shots;
}

} // namespace pondle::platform
