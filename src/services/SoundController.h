#pragma once
#include "engine/Component.h"
#include "platform/Audio.h"
#include <array>
#include <optional>
#include <string>

namespace pondle {

// The one object that plays all music and effects. It is made once at start-up and kept across
// scene changes, so the on/off choices of the settings panel hold in every scene; they are the
// mute flags of its two sources and are stored nowhere else.
class SoundController : public engine::Component {
public:
  // The music tunes.
  enum class BGM { MENU, GAMEPLAY1, GAMEPLAY2, GAMEPLAY3, BONUS };
  // The effects; the value is the index into sfxClips.
  enum class SFX {
    DOT,
    CAUGHT,
    BONUS,
    COMBO2,
    COMBO3,
    COMBO4,
    COMBO5,
    CLEAR_STAGE,
    GAME_OVER,
    CUT,
    OBSTACLE,
    OBSTACLE2,
    SCORE_COUNT,
    HIT_THORN,
    HIT_SAW,
    HIT_THUNDER,
    EMPTY_LOOP,   // a closed line that caught nothing
    LINE_DROPPED, // a line given up at its cap or for lack of steps
  };
  static constexpr int SfxCount = 18;

  // The live sound object of this thread's game, or nullptr before start-up has made one. Only the object
  // itself sets it. One per thread: a replay played on a worker thread has none and hears nothing.
  static inline thread_local SoundController* Instance = nullptr;

  // scene values, set by the template
  platform::AudioSource sfx = platform::AudioSource::Effects;   // effects, each a one-shot over the others
  platform::AudioSource bgMusic = platform::AudioSource::Music; // one tune at a time
  std::string menuBg = "MENU";
  std::string bonusBg = "BONUS";
  std::string gameBg1 = "GAMEPLAY1";
  std::string gameBg2 = "GAMEPLAY2";
  std::string gameBg3 = "GAMEPLAY3";
  std::array<std::string, SfxCount> sfxClips = DefaultSfxClips(); // index = SFX value
  bool musicStartsMuted = false;                                  // the mute flags every launch begins with
  bool soundStartsMuted = false;

  // life cycle: the first copy becomes Instance; any later copy removes itself and touches nothing
  void Awake() override;
  void OnDestroy() override;

  // playing
  void PlaySFX(SFX sFX); // once, on top of whatever is still sounding
  void PlayMenuBg();     // the menu tune, from its beginning
  void PlayGameBg();     // the next game-play tune of the rotation
  void PlayBonusBg();    // the bonus-stage tune, from its beginning
  void StopBG();         // stops the music if it plays
  // A short buzz of the device, where it has one; it follows the effects' on/off switch.
  void Vibrate(int milliseconds);

  // on/off: nothing but the sources' mute flags; a muted source keeps playing silently
  bool IsMusicOn() const;
  bool IsSoundOn() const;
  void UpdateMusic(bool isOn);
  void UpdateSfx(bool isOn);

  // While held (a continued game catching up on its recorded ticks) nothing sounds or buzzes and the
  // on/off switches stay as they are; the tune asked for last starts when the hold ends, so the music
  // is the one of where the game stands.
  void Hold(bool hold);

  // The tune the music source is playing, if any.
  std::optional<BGM> PlayingBg() const;
  // The enum names, which are also the clip names the art synthesizes.
  static const char* Name(BGM bgm);
  static const char* Name(SFX sFX);

private:
  static std::array<std::string, SfxCount> DefaultSfxClips();
  void PlayBg(BGM bgm);
  const std::string& ClipOf(BGM bgm) const;
  platform::Audio* audio() const;

  int index = -1; // position in the game-tune rotation; never reset while the process runs
  std::optional<BGM> current_;
  bool held_ = false;
  std::optional<BGM> askedWhileHeld_; // the tune asked for last while held; none after a stop
};

} // namespace pondle
