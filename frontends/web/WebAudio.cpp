/*
 * Plays music and effects through the page while keeping its own idea of what is playing: a flag
 * for music, an end time for effects. Playback goes through Ensure, which synthesizes a clip on
 * first use and returns the key the page knows it by.
 */
#include "web/WebAudio.h"
#include "art/SoundArt.h"
#include "web/WebBridge.h"

namespace pondle::web {

using platform::AudioSource;

std::string WebAudio::Ensure(const std::string& clip, bool music, double* seconds) {
  // The prefix keeps one name used as both music and effect apart, since the two are synthesized
  // differently.
  std::string key = (music ? "music:" : "sfx:") + clip;
  for (auto& [k, len] : lengths_)
    if (k == key) {
      if (seconds) *seconds = len;
      return key;
    }
  art::Clip pcm = art::SoundArt::Synthesize(clip, music);
  if (!pondle_js_audio_has(key.c_str()))
    pondle_js_audio_upload(key.c_str(), pcm.samples.data(), int(pcm.samples.size()), pcm.sampleRate);
  // Remembering the length lets later calls return above without synthesizing again.
  lengths_.push_back({key, pcm.Seconds()});
  if (seconds) *seconds = pcm.Seconds();
  return key;
}

void WebAudio::SetClip(AudioSource source, const std::string& clip) { state(source).clip = clip; }

void WebAudio::Play(AudioSource source) {
  SourceState& s = state(source);
  if (s.clip.empty()) return;
  if (source == AudioSource::Music) {
    if (!holdMusic_) pondle_js_audio_play_music(Ensure(s.clip, true).c_str());
    // Set even while music is held, so that HoldMusic knows to start it on release.
    s.playing = true;
  } else {
    double length = 0;
    pondle_js_audio_play_effect(Ensure(s.clip, false, &length).c_str());
    // A clip of 0.5 seconds started at 100 counts as playing until the clock reaches 100.5.
    s.endsAt = Now() + length;
  }
}

void WebAudio::Stop(AudioSource source) {
  SourceState& s = state(source);
  if (source == AudioSource::Music) {
    pondle_js_audio_stop_music();
    s.playing = false;
  } else {
    s.endsAt = 0;
  }
}

bool WebAudio::IsPlaying(AudioSource source) {
  // the music source loops its clip, so it plays until stopped
  return source == AudioSource::Music ? music_.playing : Now() < effects_.endsAt;
}

void WebAudio::PlayOneShot(AudioSource source, const std::string& clip) {
  pondle_js_audio_play_effect(Ensure(clip, false).c_str());
  // One-shots leave endsAt alone, so IsPlaying does not count them.
  if (!state(source).muted) heard_.push_back(clip);
}

void WebAudio::SetMute(AudioSource source, bool mute) {
  state(source).muted = mute;
  pondle_js_audio_mute(source == AudioSource::Music ? 1 : 0, mute ? 1 : 0);
}

void WebAudio::HoldMusic(bool hold) {
  bool was = holdMusic_;
  holdMusic_ = hold;
  // Only a change from held to free starts the music; releasing twice does not start it again.
  if (was && !hold && music_.playing && !music_.clip.empty())
    pondle_js_audio_play_music(Ensure(music_.clip, true).c_str());
}

std::vector<std::string> WebAudio::TakeHeard() {
  std::vector<std::string> out;
  out.swap(heard_);
  return out;
}

} // namespace pondle::web
