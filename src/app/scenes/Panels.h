#pragma once
#include "engine/Engine.h"
#include "ui/ClaimCodeController.h"
#include "ui/CreditsController.h"
#include "ui/GiftPopController.h"
#include "ui/MessageController.h"
#include "ui/MoveAccountController.h"
#include "ui/NameController.h"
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
// CreditsController.close, SettingController.music / .sound / .guide / .credits / .move / .name / .quit / .done,
// YesNoController.other, MoveAccountController.codeLabel / .expiryLabel / .descLabel / .again / .close,
// NameController.currentLabel / .field / .statusLabel / .send / .close, ClaimCodeController.field /
// .statusLabel / .claim / .back).
//
// Every panel removes itself when closed, after running its callback; callers keep no reference.
namespace pondle::scenes {

// templates: for a controller field that holds a template, or to instantiate by hand
engine::Template MessageDialog();
engine::Template YesNoDialog();
engine::Template GiftDialog();
// `atStartOfPlay`: the panel the game opens as play starts, which comes once unless the player ticks it.
engine::Template TutorialPanel(bool atStartOfPlay = false);
// The first game's start panel: a sheet along the bottom ("Catch the monsters", "TutorialController.startText",
// the button "TutorialController.close" reading "Try it") over a board left in view, where the guide's hand
// draws a loop.
engine::Template FirstGameStartPanel();
engine::Template CreditsPanel();
// Quit leads to the menu unless isMenu is set afterwards. `withAccount` adds "Move to another phone" and
// "Your name" (for services that keep the player's account on a server).
engine::Template SettingsPanel(bool withAccount = false, bool withLanguage = false);
// The sign-in question: a yes/no dialog with room for a third answer ("I have a code", YesNoController::SetOther).
// It is the services' own screen, as the leaderboard screen is: it does not hold the game behind it.
engine::Template SignInQuestion();
// The account's panels: the code that moves the player to another phone, the player's name, and the code
// typed on the new phone.
engine::Template MoveAccountPanel();
engine::Template NamePanel();
engine::Template ClaimCodePanel();

// open: make the panel on top of everything and set it up; the reference is valid until it closes
MessageController& OpenMessage(engine::Engine& engine, const std::string& title, const std::string& desc,
                               const std::string& button, bool dismissable, MessageListener close);
YesNoController& OpenYesNo(engine::Engine& engine, const std::string& title, const std::string& desc,
                           YesNoListener listener);
GiftPopController& OpenGift(engine::Engine& engine, int rewards, ClaimListener claim);
TutorialController& OpenTutorial(engine::Engine& engine);
CreditsController& OpenCredits(engine::Engine& engine);
// The sign-in question asking to sign in for what `why` says; `answer` is told whether the player agreed.
YesNoController& OpenSignIn(engine::Engine& engine, const std::string& why, std::function<void(bool agreed)> answer);
ClaimCodeController& OpenClaimCode(engine::Engine& engine, std::function<void(const std::string& name)> claimed,
                                   std::function<void()> back);
// `isMenu`: true from the main menu (quit closes the application), false from a game (quit opens "Menu").
SettingController& OpenSettings(engine::Engine& engine, bool isMenu, Closed closed);

} // namespace pondle::scenes
