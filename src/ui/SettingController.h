#pragma once
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Sequence.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "ui/ToggleController.h"
#include <functional>
#include <string>

namespace pondle {

// Run when the settings panel closes; its opener uses it to let its settings button open a panel again.
using Closed = std::function<void()>;

// The settings panel of the menu and of a game: music and sound on/off (the sound object's mute flags,
// which hold for the rest of the process), the tutorial and credits panels, and a quit button that
// closes the application from the menu and returns to the menu from a game.
class SettingController : public engine::Component {
public:
  // scene values
  engine::Template guide;                 // the tutorial panel
  engine::Template credits;               // the credits panel
  ToggleController* music = nullptr;      // music on/off
  ToggleController* sound = nullptr;      // sound effects on/off
  bool isMenu = false;                    // set by the menu only, so that quit closes the application there
  engine::Template leaveQuestion;         // the yes/no dialog that asks before a game is left
  engine::Template moveAccount;           // "Move to another phone"; empty where the services keep no account
  engine::Template chooseName;            // "Your name"; likewise
  engine::Toggle* reduceMotion = nullptr; // the "Reduce motion" tick box
  engine::Image* reduceMotionFace = nullptr;
  std::string tickOn = "ui/tickbox/on", tickOff = "ui/tickbox/off";
  engine::Text* languageLabel = nullptr; // the language button's label, where the panel has one (the menu's)
  // Where a press on the language button goes, with the language after the one shown (set by the menu).
  std::function<void(const text::Catalogue& language)> chooseLanguage;

  // What the player is asked before a game is left, here and by the game's own leave control; the game sets
  // the words for itself as it stands (a game that is sent is ranked as it stands).
  // the device's prefs key of the player's choice of less motion (1 on, 0 off; absent: the device's setting)
  static constexpr const char* ReduceMotionKey = "ReduceMotion";
  static constexpr const char* LeaveTitle = "leave.title"; // text ids
  static constexpr const char* LeaveText = "leave.lost";
  std::string leaveTitle = LeaveTitle;
  std::string leaveText = LeaveText;

  // Shows the live state of the sound object on both toggles.
  void Awake() override;
  void AddListener(Closed closed);
  void NextLanguage(); // the language button: the next of the built-in languages, round to the first

  // buttons
  void MusicToggle(bool isOn);
  void SoundToggle(bool isOn);
  // Keeps the choice on the device and stills (or frees) the motion drawn from the next frame.
  void ReduceMotionToggle(bool isOn);
  // From the menu the application ends; from a game the player is asked first (LeaveTitle), and a yes
  // opens "Menu", whose scene change removes the panel. Either way `closed` is not run.
  void QuitGame();
  // Runs `closed` once, forgets it, and removes the panel.
  void Done();
  // The new panel comes first, in the same frame; then the panel closes as by its close button.
  void CallGuide();
  void CallCredits();
  // The account's panels open over this one, which stays.
  void CallMove();
  void CallName();

private:
  engine::Sequence UserGuide();
  engine::Sequence ShowCredits();
  Closed closed;
};

} // namespace pondle
