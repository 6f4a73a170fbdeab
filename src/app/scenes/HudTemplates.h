#pragma once
#include "engine/Engine.h"

namespace pondle::engine {
class Text;
}

namespace pondle {
class BonusGameBar;
class GameTopBar;
class GoalCard;
class LineNotice;
class ScoreBoardController;
} // namespace pondle

// The play screen's HUD: top bar, score board, flying text and bonus timer bar, laid out on the
// 720 x 1280 portrait reference (UI units, y up). Each maker fills every scene value of its controller;
// the caller only binds the controls upward and keeps the returned references. The animations are
// the art's ("deduct" on the step badge, "FlyingText" on each message) and a one-second "transition"
// on the step-grant caption that ends as the caption clears.
//
// Make them after the board's objects, in the order of this file, so that messages fly over the board
// and the score board (an overlay) covers the bars.
namespace pondle::scenes {

// The top bar, stretched along the top edge, 220 units high ("GameTopBar"). In its top 120 units the
// step badge sits in the centre (x 302..418) with the step-grant caption to its right (x 420..500);
// the corners x 0..240 and 500..720 are left free for the controller's level and score labels and
// the settings button. Below, one row of four indicators:
// the combo meter `bonus` ("GameTopBar.bonus") and the targets "GameTopBar.achivements[0..2]", each
// with children ".image", ".mask", ".progress", ".label", ".ticker". Targets start counting at 0/0;
// call SetupAchivement for each level.
GameTopBar& MakeGameTopBar(engine::Engine& engine, engine::GameObject* parent = nullptr);

// A full-screen element for flying messages ("GameManager.behind"), so that viewport points and
// anchor fractions coincide. Give it to the controller as `behind`.
engine::GameObject& MakeFlyTextLayer(engine::Engine& engine, engine::GameObject* parent = nullptr);

// The template `flyText`: a 420 x 90 rectangle ("GameManager.flyText") carrying FlyText and its
// animator on the root, the message ("FlyText.message") and the hidden combo icon ("FlyText.combo").
engine::Template FlyTextTemplate();

// The bonus timer bar along the top edge ("BonusGameBar", time in "BonusGameBar.timeTxt"), made
// hidden. It takes the top bar's place during the bonus stage.
BonusGameBar& MakeBonusGameBar(engine::Engine& engine, engine::GameObject* parent = nullptr);

// The level score board ("ScoreBoardController"): a dimmed full-screen overlay with a centred panel,
// "ScoreBoardController.title", ".stepRemaining", the continue control ".button", the bonus-stage entry
// ".redeem" and its hint ".tips"; made hidden. Bind `button->onClick` to NextLevel and
// `redeem->onClick` to RedeemBonus.
ScoreBoardController& MakeScoreBoard(engine::Engine& engine, engine::GameObject* parent = nullptr);

// The card that opens each level ("GameManager.goalCard", the whole card is its tap control): a light
// shade over the screen and a centred panel with the title "GoalCard.title", the word "Catch" and three
// rows "GoalCard.targets[0..2]" of an icon (".icon") and a count (".count"), and a hint to tap. Made
// hidden; the controller shows it at each level's set-up.
GoalCard& MakeGoalCard(engine::Engine& engine, engine::GameObject* parent = nullptr);

// Why the line just ended ("GameManager.lineNotice", its text "LineNotice.message"): large, light text
// with a dark rim over the middle of the board; it shakes, holds about a second and fades.
LineNotice& MakeLineNotice(engine::Engine& engine, engine::GameObject* parent = nullptr);

// The guide's one-line tip ("GuideController.tip"): light text on a dark rounded strip just under the top bar,
// over the top of the board and above every overlay but the panels. Made hidden; gives its text.
engine::Text& MakeGuideTip(engine::Engine& engine, engine::GameObject* parent = nullptr);

// The pop where a caught monster stood: a world-space sprite "icon/burst" of `size` world units that
// grows and fades in 0.4 s and removes itself.
engine::Template CatchBurstTemplate(float size);

} // namespace pondle::scenes
