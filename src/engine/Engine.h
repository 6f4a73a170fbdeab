#pragma once
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Sequence.h"
#include "platform/Platform.h"
#include "text/Catalogue.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pondle::engine {

class Camera;

// Fills a freshly made object: adds components, sets their scene values, makes children.
using Template = std::function<void(GameObject&)>;
// Builds the objects of a scene when it is opened.
using SceneBuilder = std::function<void(Engine&)>;

// The small 2D engine. One frame is: read input → per-frame steps → resume sequences →
// deferred destroys → scene switch. The front-end then draws what the scene holds.
class Engine {
public:
  explicit Engine(platform::Platform& platform);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  platform::Platform& platform;

  // frame
  void Frame(float deltaSeconds);                             // runs one whole frame
  float DeltaTime() const { return deltaTime_ * timeScale_; } // game time of the current frame, seconds
  float UnscaledDeltaTime() const { return deltaTime_; }      // duration of the current frame, seconds
  // Game time (DeltaTime, timed waits, animators) runs at this rate of the frame's duration: 0 holds
  // everything that moves with time while the frame loop and its input go on. Back to 1 at every
  // scene change.
  void SetTimeScale(float scale) { timeScale_ = scale > 0 ? scale : 0; }
  float TimeScale() const { return timeScale_; }
  double Time() const { return time_; } // seconds since the engine started, at the start of this frame
  std::int64_t FrameCount() const { return frameCount_; } // frames begun so far (the current one included)

  // input: the front-end reports raw pointer events; the engine cleans them into Input per frame
  void PointerDown(Vec2 screen);
  void PointerMove(Vec2 screen);
  void PointerUp(Vec2 screen);
  const Input& GetInput() const { return input_; }
  // The next frame takes `input` as it is instead of the pointer events reported (a replay plays the
  // recorded input); control presses still apply.
  void PlayInput(const Input& input);
  // Told after every frame's input has been read (a recorder keeps what the game consumes).
  std::function<void(const Input&)> onInputRead;
  // Told the name of every control clicked, before its handler runs.
  std::function<void(const std::string& name)> onControlClicked;
  // Told when the open scene is about to close for another, before its objects go.
  std::function<void(const std::string& scene)> onSceneClosing;
  // Clicks the visible button or tick box named `name` (the one created last) in the next frame.
  // False when no visible control has that name.
  bool PressControl(const std::string& name);

  // screen: the game area in pixels, and the pixels per user-interface unit
  void SetScreen(Vec2 sizePixels, float uiScale);
  Vec2 ScreenSize() const { return screenSize_; }
  float UiScale() const { return uiScale_; }
  Camera* MainCamera() const; // the first camera of the scene, or nullptr

  // The texts the player reads, in the player's language (English until told otherwise). What is built after a
  // change reads the new language; texts already shown stay as they were until they are set again.
  const text::Catalogue& Texts() const;
  void SetTexts(const text::Catalogue& texts) { texts_ = &texts; }
  // The player asked for less motion: front-ends and effects still what only moves for show (bursts, flying
  // texts, shakes, a clip's scale and rise) and keep its fades. Game logic never reads it: animators, timers and
  // sequences run the same either way, so a game replays the same with it on or off.
  bool ReduceMotion() const { return reduceMotion_; }
  void SetReduceMotion(bool on) { reduceMotion_ = on; }

  // scenes
  void RegisterScene(const std::string& name, SceneBuilder builder);
  void OpenScene(const std::string& name); // takes effect at the end of the frame
  const std::string& SceneName() const { return sceneName_; }

  // objects
  // An empty object, under `parent` when given. Components added to it wake when the outermost
  // template or scene builder returns, or at once when none is running.
  GameObject& CreateObject(const std::string& name, GameObject* parent = nullptr);
  // Makes an object from a template, under `parent` when given, at a world position (templates
  // are made off the board by default), and wakes its components in creation order.
  GameObject& Instantiate(const Template& tmpl, GameObject* parent = nullptr, Vec3 position = {-100, -100, 0});
  void Destroy(GameObject& object);          // deferred to the end of the frame, children included
  void KeepAcrossScenes(GameObject& object); // a root object that survives scene changes
  GameObject* FindObject(std::uint64_t id) const;
  GameObject* FindObject(const std::string& name) const; // first live object with the name
  // Every live object in creation order (destroyed-but-pending ones excluded).
  std::vector<GameObject*> Objects() const;

  // Components of a kind that list themselves (in Awake, out again in OnDestroy), so what the game asks
  // about them every frame ("is a panel over the board open?") reads a short list instead of casting every
  // component of every object.
  template <class T> void List(T& component) { listed_[KindOf<T>()].push_back(&component); }
  template <class T> void Unlist(T& component) { Unlist(KindOf<T>(), component); }
  template <class T> const std::vector<Component*>& Listed() const { return Listed(KindOf<T>()); }

  // timed sequences
  void StartSequence(Component& owner, Sequence sequence);
  void StopAllSequences(Component& owner);
  std::size_t SequenceCount(const Component& owner) const;

private:
  friend class GameObject;
  struct Running {
    Component* owner;
    Sequence::Handle handle;
    std::int64_t waitFrame; // the frame in which the current wait began
    bool cancelled = false;
  };
  void OnComponentAdded(Component& component);
  void Unlist(ComponentKind kind, Component& component);
  const std::vector<Component*>& Listed(ComponentKind kind) const;
  void WakePending(std::size_t from);
  void StepComponents();
  void ResumeSequences();
  void DestroyMarked();
  void SwitchScene();
  void ReadInput();
  void ReadPointerEvents();
  // Cancels every sequence owned by a component of `objects`.
  void CancelSequencesOf(const std::vector<GameObject*>& objects);
  void RouteControls();
  void Click(GameObject& control);
  GameObject* ControlAt(Vec2 screen) const;
  GameObject* TopControlNamed(const std::string& name) const;

  float deltaTime_ = 0;
  float timeScale_ = 1;
  double time_ = 0;
  std::int64_t frameCount_ = 0;
  Vec2 screenSize_{720, 1280};
  float uiScale_ = 1;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::unordered_map<std::uint64_t, GameObject*> byId_;
  std::uint64_t nextId_ = 1;
  int buildDepth_ = 0;
  std::vector<Component*> pendingAwake_;
  std::unordered_map<ComponentKind, std::vector<Component*>> listed_;
  bool anyMarked_ = false; // an object was marked for destruction since the last deferred destroys

  std::vector<Running> sequences_;
  bool resuming_ = false;

  const text::Catalogue* texts_ = nullptr;
  bool reduceMotion_ = false;
  std::map<std::string, SceneBuilder> scenes_;
  std::string sceneName_;
  std::string nextScene_;
  bool sceneRequested_ = false;

  struct PointerEvent {
    enum Kind { Down, Move, Up } kind;
    Vec2 pos;
  };
  std::vector<PointerEvent> pointerEvents_;
  Input input_;
  std::optional<Input> playedInput_;
  std::uint64_t pressedControl_ = 0;
  std::vector<std::string> pressQueue_;
};

} // namespace pondle::engine
