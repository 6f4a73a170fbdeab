#pragma once
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Toggle.h"
#include "platform/Prefs.h"
#include <string>

namespace pondle {

// The how-to-play panel. Its tick box says whether the panel comes up at the start of play; the
// choice is written to the preferences the moment the player changes it.
class TutorialController : public engine::Component {
public:
  // Preference key: 1 shows the tutorial at the start of play, 0 does not; absent until the player
  // first changes the tick, and absent means show.
  static constexpr const char* TipsKey = "Tips";
  // Whether the start of play should show the tutorial.
  static bool TipsWanted(platform::Prefs& prefs);

  // scene values
  engine::Toggle* tick = nullptr;    // on: show the tips at the start of play
  engine::Image* tickFace = nullptr; // the tick box's picture, kept in step with the tick
  std::string tickOn;                // sprite of the ticked face
  std::string tickOff;               // sprite of the empty face
  // Opened at the start of play: with no stored choice the panel comes this once (it stores 0 as it
  // opens, and its tick shows off); a player who wants it at every start ticks it.
  bool once = false;
  // The first game's start: the board shows through while the guide draws a loop on it.
  bool firstGame = false;

  // Reads the stored choice into the tick before listening to it, so opening the panel writes nothing.
  void Awake() override;
  // The close button.
  void CloseBtn();

private:
  void ShowTick();
};

} // namespace pondle
