#pragma once
#include <string>

namespace pondle::platform {

// The two audio sources of the sound object. Clips are named; the front-end resolves names to sound.
enum class AudioSource { Music, Effects };

class Audio {
public:
  virtual ~Audio() = default;
  // Sets the clip a source plays on its next Play.
  virtual void SetClip(AudioSource source, const std::string& clip) = 0;
  // Starts the source's clip from its beginning (restarts a clip that is playing); the music source loops.
  virtual void Play(AudioSource source) = 0;
  virtual void Stop(AudioSource source) = 0;
  virtual bool IsPlaying(AudioSource source) = 0;
  // Plays a clip once over whatever the source is playing.
  virtual void PlayOneShot(AudioSource source, const std::string& clip) = 0;
  // A muted source keeps playing silently.
  virtual void SetMute(AudioSource source, bool mute) = 0;
  virtual bool IsMuted(AudioSource source) = 0;
};

} // namespace pondle::platform
