#pragma once
#include "engine/AnimationSet.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Sequence.h"
#include "text/Languages.h"
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pondle::engine {
class Animator;
class Button;
class Text;
} // namespace pondle::engine

namespace pondle {

class BonusGameBar;
class DotMap;
class Dotline;
class GameTopBar;
class GoalCard;
class MobController;
class Node;
class ObjectController;
class Path;
class ScoreBoardController;
struct LevelModel;
struct MonsterConfigModel;
struct ObstacleModel;

// The controller of the game-play scene: the state of the running game, the per-frame input loop,
// capture and scoring, spawning, the bonus stage and step gifts, level end, game over and revive.
// One class whose operations are spread over files by duty:
//   GameManager.cpp  set-up, level reset, the per-frame loop, step check, settings, leaving
//   Capture.cpp      capture of a closed line, break-through, the target test
//   LevelEnd.cpp     level end paths, game over, revive
//   Spawning.cpp     routes, monsters, killers, obstacle layouts, thorns, targets
//   Bonus.cpp        the bonus monster, step gifts, the bonus stage
//
// Monsters, killers and hazard objects are scene objects; the lists only refer to them. Every way such an
// object leaves the scene goes through this controller (caught, killed, cleaned, or reporting its own
// end through a callback that drops it here), so the raw references in the lists never dangle.
class GameManager : public engine::Component {
public:
  static constexpr int maxMonsters = 10;       // catchable monsters kept on the board in normal play
  static constexpr int maxStep = 10;           // the most steps one line may take
  static constexpr int bonusMonsters = 20;     // catchable monsters kept on the board in the bonus stage
  static constexpr float newStageDelay = 1.0f; // seconds from a stage's set-up to its monsters (and bonus clock)

  // Why a line ended without scoring, for the player to read and hear.
  enum class LineDrop {
    TooLong, // given up at the most steps one line may take
    NoSteps, // given up: another segment would leave no step
    Thorn,   // ran into a thorn
    Shock,   // ran into an electrified dot
    Empty,   // closed around nothing
    Open,    // the finger was lifted before the line came back to its first dot
  };
  using LineDropped = std::function<void(LineDrop why)>;

  // scene values and state, in declaration order
  engine::Template setting; // settings panel
  engine::Template guide;   // tutorial panel
  bool IsSetting = false;   // a settings panel opened from here is still open
  std::vector<std::shared_ptr<const engine::AnimationSet>> runtimeAnimators; // by picture number
  std::vector<std::shared_ptr<const engine::AnimationSet>> bonusAnimators;   // by picture number
  std::shared_ptr<const engine::AnimationSet> thunder;                       // electrified dot
  engine::Template mob;                                                      // walking monster (holds a MobController)
  engine::Template obj;                     // hazard object (holds an ObjectController)
  engine::Template monsterPerfabs;          // body of monsters, bonus monsters and obstacle pieces
  engine::Template sawPerfabs;              // body of killers
  engine::Template thornPerfabs;            // body of thorns
  std::vector<std::string> monsterSprites;  // by picture number; also the icons of monster targets
  std::vector<std::string> disturbSprites;  // killer kinds
  std::vector<std::string> obstacleSprites; // obstacle pieces, electrified dots; element 0 is the thorn
  std::vector<std::string> bonusSprites;    // bonus monster kinds
  std::vector<std::string> comboSprites;    // element 0: icon of a "Combo" target
  engine::Template flyText;                 // flying message
  Dotline* dotline = nullptr;
  DotMap* dotMap = nullptr;
  std::shared_ptr<const LevelModel> level; // the current level's record
  int myStep = 0;                          // the step budget
  int myScore = 0;
  // The game's score as the boards rank it: its total after its last capture. The points the steps left make
  // at a game over (and a bonus stage's count not yet followed by a capture) are part of myScore only.
  int rankedScore = 0;
  GameTopBar* gameTopBar = nullptr;
  BonusGameBar* bonusGameBar = nullptr;
  engine::Text* gameOverMessage = nullptr;
  engine::Text* gameOverTitleMsg = nullptr;
  engine::Text* gameOverCredit = nullptr; // scene value: what of myScore the boards do not rank, and why
  engine::GameObject* behind = nullptr;   // parent of flying messages; covers the screen
  ScoreBoardController* nextLevelBoard = nullptr;
  engine::GameObject* gameOverBoard = nullptr;
  engine::Button* leaderButton = nullptr;
  engine::Button* revive = nullptr;
  engine::Text* levelTxt = nullptr;
  engine::Text* scoreTxt = nullptr;
  engine::Text* deductTxt = nullptr; // steps still allowed for the line in progress
  engine::Text* transition = nullptr;
  engine::Animator* transitionAnimator = nullptr;
  bool isBonus = false;                     // the bonus stage is running
  bool wasRevive = false;                   // the one revive of the game has been used
  int skillProgress = 0;                    // combo meter, percent
  int skillStepRewards = 20;                // steps of the next combo-meter gift
  std::map<int, bool> IsTaken;              // route index -> a walking monster has been given the route
  std::vector<MobController*> mobs;         // catchable monsters (not the bonus monster)
  std::vector<MobController*> disturb;      // killers
  std::vector<ObjectController*> obstacles; // obstacle pieces
  std::vector<ObjectController*> thorns;    // thorns
  engine::Ref<MobController> bonusMonster;  // the bonus monster while it walks; empty otherwise
  std::array<bool, 2> bonusDetector{};      // this level had a bonus monster at threshold 0 / 1
  bool isPress = false;                     // the pointer went down; a line may be in progress
  bool isEnd = false;                       // play is stopped
  bool isClearingStage = false;             // the score board's count-up is running
  std::map<std::string, int> caughtTarget;  // target name -> count credited this level
  int bonusStep = 0;                        // size of the step gift being granted
  int bonusScore = 0;                       // points of the running bonus stage
  int startLevel = 1;                       // the level play opens at (players: 1; designers may pick another)
  // A continued game starts from what it started from when it was first played: its own budget (the
  // menu's gift, if any, then waits for the next new game) and its own tips setting (the player's
  // preference is left as it is). Empty for a new game; set before the scene wakes.
  std::optional<int> startBudget;
  std::optional<bool> startTips;
  // Whether this game is the day's daily game: its one ranked attempt, or practice after it. Set before the
  // scene wakes; a game continued after a relaunch is None.
  enum class DailyAttempt { None, Ranked, Practice };
  DailyAttempt daily = DailyAttempt::None;
  engine::GameObject* dailyMark = nullptr;       // scene value: says so under the top bar while a daily game runs
  engine::GameObject* dailyMarkYields = nullptr; // scene value: shown in the mark's place, it hides the mark
  GoalCard* goalCard = nullptr;                  // scene value: the card that opens each level with its targets
  engine::Text* deductCaption = nullptr;         // scene value: what deductTxt counts, shown with it
  engine::Template catchBurst;                   // scene value: the effect where a caught monster stood
  engine::GameObject* firstDotMark = nullptr;    // scene value: marks the first dot while a line is open
  // scene values: the line's colour in normal play and in the bonus stage, apart from the dots' own
  engine::Color normalLine = engine::Color::White();
  engine::Color bonusLine = engine::Color::Hex(0xFFD54A);
  LineDropped lineDropped; // told why a line ended without scoring; may be empty
  // Told, for the guide, what a player may need explained; each may be empty and none changes the game.
  std::function<void()> lineBroken; // a monster or a thorn cut the line in progress
  std::function<void()> lineCaught; // a closed line caught something
  std::function<void()> levelSetUp; // a level was made current (its goal card has just been shown)
  bool playHeld = false;            // play waits: a panel covers the board or the goal card shows

  // life cycle
  void Awake() override; // wires the callbacks, sets the starting budget, may open the tutorial
  void Update() override;

  // board and line callbacks
  void OnMapReady();
  int CaughMonsters(int burnedStep, int& step);
  void BreakThrough(Node* node);

  // level flow
  void ResetLevel(int lv);
  // 3 steps or fewer end the game; `cancelPending` false keeps the timed sequences running (see GameOver).
  void CheckSteps(bool cancelPending = true);
  void validateEndGame();
  void EndGame();
  void UpdateStepWithTransition(std::shared_ptr<const LevelModel> lv);
  void ClearStage();
  void NextLevel();
  // Stops play and shows the game-over board. `cancelPending` false keeps the timed sequences running: the
  // set-up of a level just begun (its monsters, killers, blocks and thorns) is part of the level revived.
  void GameOver(bool cancelPending = true);
  void Revive();
  void CallLeaderBoard();
  // The last level was cleared: the final board is up, and the game is won.
  bool IsCleared() const { return cleared_; }
  // What of myScore the boards do not rank, as the game-over and final boards say it beside rankedScore:
  // "+2 for steps left", "+40 from the bonus stage", both joined; "" when the boards rank it all.
  std::string UnrankedPoints() const;
  static std::string UnrankedPointsText(std::int64_t stepsLeft, std::int64_t bonusStage,
                                        const text::Catalogue& texts = text::English());

  // bonus stage and gifts; the two sequences are started with engine().StartSequence(*this, ...)
  // Sends a bonus monster for a player lacking `stepNeeded` steps; sets bonusDetector[threshold].
  engine::Sequence GenBonusMonster(int threshold, int stepNeeded);
  // Adds `step` to the budget at once (inside the starting call); 3 or fewer left ends the game.
  engine::Sequence RedeemGift(int step);
  bool IsWasBonus() const { return bonusDetector[0] || bonusDetector[1]; }
  void RedeemBonus();
  void HandleBonusEnd();

  // controls of the play screen
  void BtnSetting();
  void CloseSetting();
  void QuitGame();
  // What leaving asks, for the game as it stands: a game that is sent is ranked as it stands, the day's
  // ranked attempt above all (its one try is then used); a signed-out player's game is kept nowhere.
  std::string LeaveTitle() const;
  std::string LeaveText() const;

  // flying messages at a viewport point (0..1 across the screen)
  void ShowFlyingMessage(const std::string& msg, engine::Vec2 position, bool isCombo, float delay);

  // Routes whose cells the board cannot serve (missing, void, fewer than two): never handed out.
  const std::set<int>& BrokenRoutes() const { return brokenRoutes_; }

private:
  // capture
  bool AllTargetsMet() const;

  // level end
  engine::Sequence TransitionLv(std::shared_ptr<const LevelModel> lv);
  engine::Sequence DelayClearStage();
  engine::Sequence StartBonusClock(); // runs the bonus stage's clock once its monsters are there
  void PauseMobs(bool pause);

  // spawning
  void SetupAchivement();
  void CheckGenMonster(float delay);
  engine::Sequence GenMob(int index, float delay, std::string type,
                          std::shared_ptr<const engine::AnimationSet> animatorController,
                          std::shared_ptr<const MonsterConfigModel> monsterConfig);
  void MonsterDissapper(int pathIndex);
  void ResetMonster();
  void StopSequences(); // cancels every timed sequence of the controller, and with them the pending spawns
  void GenDisturb();
  engine::Sequence GenKiller(std::shared_ptr<const MonsterConfigModel> killer);
  void SawDissapper(int pathIndex);
  engine::Sequence GenObstacle(std::shared_ptr<const ObstacleModel> obs);
  engine::Sequence GenThorn();
  void ThornDisappear(Path* path, ObjectController* reporter = nullptr);
  int MonsterCap() const { return isBonus ? bonusMonsters : maxMonsters; }
  // Draws a free route and marks it taken; -1 when none is free.
  int TakeFreeRoute();
  // Makes a walking monster on `route`; nullptr (logged) when the scene or the documents cannot.
  MobController* BuildMonster(int route, bool withDisappear, bool isKiller, const engine::Template& body,
                              std::shared_ptr<const engine::AnimationSet> animation, const std::string& picture,
                              std::shared_ptr<const MonsterConfigModel> config);
  void BuildRouteCells();
  // The picture for a kind name from one of the scene's arrays; false (logged once) when out of range.
  bool PictureOf(const std::vector<std::string>& pictures, const char* arrayName, const std::string& kind,
                 std::string& picture);

  // settings
  engine::Sequence CallSetting();

  // the per-frame loop
  // Play waits while a panel covers the board or the goal card shows: game time stands still, the
  // line is dropped at no cost and the board takes no input. Counts the goal card's time.
  bool HoldPlay();
  bool PanelCoversBoard() const;
  void StoppedFrame(float dt);
  void DrawFrame(engine::Vec2 pos);
  void GiveUpLine();
  void DropLine(LineDrop why);
  void BurstAtCaught(const std::vector<MobController*>& before, MobController* bonusBefore);
  void ShowLineLeft(int segments); // below 0: no line, nothing shown
  void MarkFirstDot();

  // budget and score: documents may hold values near the int limits, so changes are summed in 64 bits and
  // held at the int range
  void AddSteps(std::int64_t steps);
  void AddScore(std::int64_t points);
  // The points `steps` left make at a game over; the boards do not rank them.
  void CreditStepsLeft(std::int64_t steps);
  // The board shows the score as ranked, and apart from it what the boards do not rank.
  void ShowEndScore(const std::string& messageId); // the message's {score} is the ranked score

  // display helpers (each skips a missing scene value)
  void ShowScore();
  void ShowStep(int step);
  void SetText(engine::Text* label, const std::string& text);
  // One error line per distinct problem, so a broken document does not flood the log.
  void ReportOnce(const std::string& text);

  std::vector<std::vector<Path*>> routeCells_; // cells of each route, resolved once when the board is ready
  std::set<int> brokenRoutes_;
  bool cleared_ = false;
  std::int64_t stepsLeftPoints_ = 0;       // points the steps left made since the last capture's report
  int pendingMobs_ = 0;                    // monsters started by CheckGenMonster and not yet on the board
  std::vector<int> freeScratch_;           // reused by TakeFreeRoute
  std::vector<MobController*> mobsBefore_; // reused by the per-frame loop
  std::set<std::string> reported_;
};

} // namespace pondle
