#pragma once
#include "engine/Engine.h"
#include "ui/CreditsController.h"
#include "ui/GiftPopController.h"
#include "ui/MessageController.h"
#include "ui/SettingController.h"
#include "ui/TutorialController.h"
#include "ui/YesNoController.h"
#include <string>

// The dialogs and small panels, shared by every scene. Each is a full-screen object: a dimmed
// backdrop that takes every press (so nothing behind it, the board included, can be touched) and a
// rounded panel in the middle, laid out on the 720 x 1280 portrait reference.
//
// The root object is named after its controller ("MessageController", "SettingController", ...);
// texts and controls are named "Owner.field" (MessageController.titleLabel, MessageController.button,
// YesNoController.yes / .no, GiftPopController.reward / .claim, TutorialController.tick / .close,
// CreditsController.close, SettingController.music / .sound / .guide / .credits / .quit / .done).
//
// Every panel removes itself when closed, after running its callback; callers keep no reference.
namespace pondle::scenes {

// templates: for a controller field that holds a template, or to instantiate by hand
engine::Template MessageDialog();
engine::Template YesNoDialog();
engine::Template GiftDialog();
engine::Template TutorialPanel();
engine::Template CreditsPanel();
engine::Template SettingsPanel(); // quit leads to the menu unless isMenu is set afterwards

// open: make the panel on top of everything and set it up; the reference is valid until it closes
MessageController& OpenMessage(engine::Engine& engine, const std::string& title, const std::string& desc,
                               const std::string& button, bool dismissable, MessageListener close);
YesNoController& OpenYesNo(engine::Engine& engine, const std::string& title, const std::string& desc,
                           YesNoListener listener);
GiftPopController& OpenGift(engine::Engine& engine, int rewards, ClaimListener claim);
TutorialController& OpenTutorial(engine::Engine& engine);
CreditsController& OpenCredits(engine::Engine& engine);
// `isMenu`: true from the main menu (quit closes the application), false from a game (quit opens "Menu").
SettingController& OpenSettings(engine::Engine& engine, bool isMenu, Closed closed);

} // namespace pondle::scenes
