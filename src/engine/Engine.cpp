#include "engine/Engine.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/RectTransform.h"
#include "engine/Toggle.h"
#include "text/Languages.h"
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pondle::engine {

const text::Catalogue& Engine::Texts() const { return texts_ ? *texts_ : text::English(); }

Engine::Engine(platform::Platform& platform_) : platform(platform_) {}

Engine::~Engine() {
  // Suspended sequences go while every object still exists; then OnDestroy runs before the members
  // release the objects.
  for (auto& s : sequences_)
    if (s.handle) s.handle.destroy();
  sequences_.clear();
  for (auto& o : objects_)
    for (auto& c : o->components_) c->OnDestroy();
}

// frame

void Engine::Frame(float deltaSeconds) {
  // Counted first, because sequences started during this frame are stamped with the new number.
  ++frameCount_;
  deltaTime_ = deltaSeconds;
  ReadInput();
  StepComponents();
  ResumeSequences();
  DestroyMarked();
  SwitchScene();
  // Added last and unscaled: Time() stays at the frame's start throughout, and runs on at time
  // scale 0.
  time_ += deltaSeconds;
}

void Engine::StepComponents() {
  // Objects made during this step wait for the next frame. Only appends happen before the frame's
  // deferred destroys, so the first `count` entries stay where they are.
  const std::size_t count = objects_.size();
  for (std::size_t k = 0; k < count; ++k) {
    GameObject* object = objects_[k].get();
    if (object->destroyed_ || !object->ActiveInHierarchy()) continue;
    // The size is read again each round, so a component added to this object by an earlier one is
    // stepped in the same frame once awake.
    for (std::size_t i = 0; i < object->components_.size(); ++i) {
      Component* c = object->components_[i].get();
      if (!c->enabled || !c->awoken_ || object->destroyed_ || !object->ActiveInHierarchy()) continue;
      if (!c->started_) {
        c->started_ = true;
        c->Start();
      }
      // Start may have destroyed the object or disabled the component.
      if (object->destroyed_ || !c->enabled) continue;
      c->Update();
    }
  }
}

// sequences

void Engine::StartSequence(Component& owner, Sequence sequence) {
  if (sequence.Done()) return; // ran to its end inside its first step
  // The engine now owns the handle and must destroy it. The frame stamp keeps ResumeSequences from
  // resuming it later in this same frame.
  sequences_.push_back({&owner, sequence.Release(), frameCount_});
}

void Engine::StopAllSequences(Component& owner) {
  for (auto& s : sequences_)
    if (s.owner == &owner) s.cancelled = true;
  // While resuming, the caller may be the very sequence being cancelled, and a running coroutine
  // must not be destroyed. The mark is enough then; ResumeSequences sweeps at its end.
  if (!resuming_) {
    auto it = std::remove_if(sequences_.begin(), sequences_.end(), [](Running& s) {
      if (s.cancelled) s.handle.destroy();
      return s.cancelled;
    });
    sequences_.erase(it, sequences_.end());
  }
}

std::size_t Engine::SequenceCount(const Component& owner) const {
  return std::size_t(std::count_if(sequences_.begin(), sequences_.end(),
                                   [&](const Running& s) { return s.owner == &owner && !s.cancelled; }));
}

void Engine::ResumeSequences() {
  resuming_ = true;
  // Index loop: sequences started while resuming are appended and wait for the next frame.
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    if (sequences_[i].cancelled || sequences_[i].waitFrame == frameCount_) continue;
    if (sequences_[i].owner->gameObject().destroyed_) continue; // goes with its object at the end of the frame
    auto& promise = sequences_[i].handle.promise();
    bool due = true;
    // Timed waits count down in game time, so time scale 0 holds them, while other waits are due
    // in the next frame. A wait of 0.05 at 0.02 per frame ends on the third. The small tolerance
    // keeps a rounding remainder from costing an extra frame.
    if (promise.wait == Sequence::promise_type::Wait::Seconds) {
      promise.secondsLeft -= DeltaTime();
      due = promise.secondsLeft <= 1e-6;
    }
    if (!due) continue;
    Sequence::Handle h = sequences_[i].handle;
    // Cleared before resuming, so an old timed wait does not carry over into the next suspension.
    promise.wait = Sequence::promise_type::Wait::None;
    h.resume(); // may start or cancel sequences: do not hold references across it
    // The index is still valid: entries are only appended, not erased, while resuming_ is set.
    sequences_[i].waitFrame = frameCount_;
    if (h.done()) sequences_[i].cancelled = true;
  }
  resuming_ = false;
  auto it = std::remove_if(sequences_.begin(), sequences_.end(), [](Running& s) {
    if (s.cancelled) s.handle.destroy();
    return s.cancelled;
  });
  sequences_.erase(it, sequences_.end());
}

void Engine::CancelSequencesOf(const std::vector<GameObject*>& objects) {
  // Collecting the owners first lets one pass over the sequences serve all the objects.
  std::unordered_set<const Component*> owners;
  for (const GameObject* o : objects)
    for (auto& c : o->components_) owners.insert(c.get());
  bool any = false;
  for (auto& s : sequences_)
    if (owners.count(s.owner)) s.cancelled = any = true;
  if (!any || resuming_) return;
  auto it = std::remove_if(sequences_.begin(), sequences_.end(), [](Running& s) {
    if (s.cancelled) s.handle.destroy();
    return s.cancelled;
  });
  sequences_.erase(it, sequences_.end());
}

// objects

GameObject& Engine::CreateObject(const std::string& name, GameObject* parent) {
  auto owned = std::make_unique<GameObject>(*this, name, nextId_++);
  GameObject& object = *owned;
  objects_.push_back(std::move(owned));
  byId_[object.Id()] = &object;
  if (parent) object.SetParent(parent, false);
  // A child of an object on its way out goes with it; it must not outlive its parent.
  if (parent && parent->destroyed_) object.destroyed_ = anyMarked_ = true;
  return object;
}

void Engine::OnComponentAdded(Component& component) {
  // During a build Awake waits, so it sees the values the template sets after adding the
  // component. Outside a build it runs inside AddComponent, before the caller can set anything.
  if (buildDepth_ > 0) {
    pendingAwake_.push_back(&component);
    return;
  }
  component.awoken_ = true;
  component.Awake();
}

void Engine::WakePending(std::size_t from) {
  // The entries are taken out before any Awake runs, because an Awake may instantiate a template
  // and use the same queue.
  std::vector<Component*> wake(pendingAwake_.begin() + std::ptrdiff_t(from), pendingAwake_.end());
  pendingAwake_.resize(from);
  for (auto* c : wake) {
    if (c->gameObject().destroyed_) continue;
    c->awoken_ = true;
    c->Awake();
  }
}

GameObject& Engine::Instantiate(const Template& tmpl, GameObject* parent, Vec3 position) {
  std::size_t from = pendingAwake_.size();
  // Templates may nest: an inner call brings the depth from 2 back to 1 and wakes nothing; the
  // outer one reaches 0 and wakes both.
  ++buildDepth_;
  GameObject& object = CreateObject("", parent);
  object.SetPosition(position);
  if (tmpl) tmpl(object);
  --buildDepth_;
  if (buildDepth_ == 0) WakePending(from);
  return object;
}

void Engine::Destroy(GameObject& object) {
  if (object.destroyed_) return;
  object.destroyed_ = anyMarked_ = true;
  for (auto* child : object.children_) Destroy(*child);
}

void Engine::KeepAcrossScenes(GameObject& object) {
  // SwitchScene checks the flag on the root alone, so the object has to be one.
  if (object.parent_) object.SetParent(nullptr);
  object.keepAcrossScenes_ = true;
}

void Engine::Unlist(ComponentKind kind, Component& component) {
  auto it = listed_.find(kind);
  if (it != listed_.end())
    it->second.erase(std::remove(it->second.begin(), it->second.end(), &component), it->second.end());
}

const std::vector<Component*>& Engine::Listed(ComponentKind kind) const {
  static const std::vector<Component*> none;
  auto it = listed_.find(kind);
  return it == listed_.end() ? none : it->second;
}

// Unlike the search by name, this also returns an object already marked as destroyed.
GameObject* Engine::FindObject(std::uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

GameObject* Engine::FindObject(const std::string& name) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name == name) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::Objects() const {
  std::vector<GameObject*> all;
  all.reserve(objects_.size());
  for (auto& o : objects_)
    if (!o->destroyed_) all.push_back(o.get());
  return all;
}

void Engine::DestroyMarked() {
  // OnDestroy may destroy further objects; repeat until none is left marked.
  // Most frames destroy nothing: they skip the scan of every object.
  while (anyMarked_) {
    anyMarked_ = false;
    std::vector<GameObject*> marked;
    for (auto& o : objects_)
      if (o->destroyed_) marked.push_back(o.get());
    if (marked.empty()) return;
    // One pass over the running sequences for every object that goes: thousands of hazards leaving in one
    // frame must not cost objects x sequences.
    CancelSequencesOf(marked);
    for (auto* o : marked)
      for (auto& c : o->components_) c->OnDestroy();
    // OnDestroy may have started sequences on objects that are going.
    CancelSequencesOf(marked);
    // Only the objects whose OnDestroy ran go in this round: one that an OnDestroy destroyed goes in the next,
    // with its own OnDestroy, instead of being freed unannounced and left behind in the lookup by id.
    std::unordered_set<const GameObject*> going(marked.begin(), marked.end());
    for (auto* o : marked) {
      if (o->parent_ && !going.count(o->parent_)) {
        auto& siblings = o->parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
      }
      // a child made under it while it went (already marked) goes in the next round, with no parent left
      for (auto* child : o->children_)
        if (!going.count(child)) child->parent_ = nullptr;
      byId_.erase(o->Id());
      if (pressedControl_ == o->Id()) pressedControl_ = 0;
    }
    pendingAwake_.erase(std::remove_if(pendingAwake_.begin(), pendingAwake_.end(),
                                       [&](Component* c) { return going.count(&c->gameObject()) > 0; }),
                        pendingAwake_.end());
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [&](auto& o) { return going.count(o.get()) > 0; }),
                   objects_.end());
  }
}

// scenes

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) { scenes_[name] = std::move(builder); }

void Engine::OpenScene(const std::string& name) {
  // The last request made before the switch wins.
  nextScene_ = name;
  sceneRequested_ = true;
}

void Engine::SwitchScene() {
  if (!sceneRequested_) return;
  sceneRequested_ = false;
  auto it = scenes_.find(nextScene_);
  if (it == scenes_.end()) {
    platform.log->Error("Scene not found: " + nextScene_);
    return;
  }
  if (onSceneClosing && !sceneName_.empty()) onSceneClosing(sceneName_);
  for (auto& o : objects_) {
    GameObject* root = o.get();
    while (root->parent_) root = root->parent_;
    if (!root->keepAcrossScenes_) o->destroyed_ = anyMarked_ = true;
  }
  DestroyMarked();
  timeScale_ = 1;
  sceneName_ = nextScene_;
  std::size_t from = pendingAwake_.size();
  ++buildDepth_;
  it->second(*this);
  --buildDepth_;
  if (buildDepth_ == 0) WakePending(from);
}

// input

void Engine::SetScreen(Vec2 sizePixels, float uiScale) {
  screenSize_ = sizePixels;
  uiScale_ = uiScale > 0 ? uiScale : 1;
}

Camera* Engine::MainCamera() const {
  for (auto& o : objects_)
    if (!o->destroyed_)
      if (auto* cam = o->GetComponent<Camera>()) return cam;
  return nullptr;
}

void Engine::PointerDown(Vec2 screen) { pointerEvents_.push_back({PointerEvent::Down, screen}); }
void Engine::PointerMove(Vec2 screen) { pointerEvents_.push_back({PointerEvent::Move, screen}); }
void Engine::PointerUp(Vec2 screen) { pointerEvents_.push_back({PointerEvent::Up, screen}); }

GameObject* Engine::TopControlNamed(const std::string& name) const {
  // Where two visible controls share a name, the one created last is on top.
  GameObject* last = nullptr;
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name == name && o->ActiveInHierarchy() &&
        (o->GetComponent<Button>() || o->GetComponent<Toggle>()))
      last = o.get();
  return last;
}

bool Engine::PressControl(const std::string& name) {
  if (!TopControlNamed(name)) return false;
  // Kept by name and looked up again when input is read; a control gone by then is not clicked.
  pressQueue_.push_back(name);
  return true;
}

void Engine::PlayInput(const Input& input) { playedInput_ = input; }

namespace {
// Rounds to the nearest multiple of the step: 2.6 steps become 3, and halves go up, so -2.5 steps
// become -2.
float ToWorldStep(float v) { return std::floor(v / Input::WorldStep + 0.5f) * Input::WorldStep; }
} // namespace

void Engine::ReadInput() {
  if (playedInput_) {
    input_ = *playedInput_;
    playedInput_.reset();
    pointerEvents_.clear();
    // The played world position is kept and the pixel position derived from it, to match the
    // current screen and camera.
    if (Camera* camera = MainCamera()) input_.pointer = camera->WorldToScreenPoint({input_.world.x, input_.world.y, 0});
  } else {
    ReadPointerEvents();
  }
  // Taken out first, so a press queued by a click handler waits for the next frame.
  auto presses = std::move(pressQueue_);
  pressQueue_.clear();
  for (auto& name : presses)
    if (GameObject* control = TopControlNamed(name)) Click(*control);
  if (onInputRead) onInputRead(input_);
}

void Engine::ReadPointerEvents() {
  // These two flags last one frame while held persists. A press and release within one frame sets
  // both and leaves held false.
  input_.wentDown = input_.wentUp = false;
  for (auto& e : pointerEvents_) {
    input_.pointer = e.pos;
    if (e.kind == PointerEvent::Down && !input_.held) {
      input_.held = input_.wentDown = true;
      GameObject* control = ControlAt(e.pos);
      pressedControl_ = control ? control->Id() : 0;
      input_.onControl = control != nullptr;
    } else if (e.kind == PointerEvent::Up && input_.held) {
      input_.held = false;
      input_.wentUp = true;
      // An id is kept instead of a pointer, because the control may have been removed since the
      // press.
      GameObject* pressed = FindObject(pressedControl_);
      pressedControl_ = 0;
      if (pressed && !pressed->destroyed_ && ControlAt(e.pos) == pressed) Click(*pressed);
    }
  }
  pointerEvents_.clear();
  // Without a camera the last world position stays.
  if (Camera* camera = MainCamera()) {
    Vec3 world = camera->ScreenToWorldPoint(input_.pointer);
    input_.world = {ToWorldStep(world.x), ToWorldStep(world.y)};
  }
}

void Engine::Click(GameObject& control) {
  if (onControlClicked) onControlClicked(control.name);
  if (auto* b = control.GetComponent<Button>(); b && b->interactable && b->enabled) {
    if (b->onClick) {
      auto handler = b->onClick; // the handler may destroy its own button
      handler();
    }
  } else if (auto* t = control.GetComponent<Toggle>(); t && t->interactable && t->enabled) {
    t->SetIsOn(!t->IsOn());
  }
}

GameObject* Engine::ControlAt(Vec2 screen) const {
  // The control drawn last (created last) is on top.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    GameObject* o = it->get();
    if (o->destroyed_ || !o->ActiveInHierarchy()) continue;
    bool isControl = false;
    if (auto* b = o->GetComponent<Button>()) isControl = b->interactable && b->enabled;
    if (auto* t = o->GetComponent<Toggle>()) isControl = t->interactable && t->enabled;
    // Controls that cannot respond are passed over, so one beneath them can take the press.
    if (!isControl) continue;
    if (auto* rt = o->GetComponent<RectTransform>(); rt && rt->ScreenRect().Contains(screen)) return o;
  }
  return nullptr;
}

} // namespace pondle::engine
