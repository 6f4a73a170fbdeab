#pragma once
#include "engine/Coro.h"
#include <exception>
#include <utility>

namespace pondle::engine {

// A timed sequence: a coroutine that waits on seconds or frames between its steps.
// The part before its first wait runs inside the call that creates it; the engine resumes the
// rest once per frame, after the components' per-frame step (see Engine::StartSequence).
//
//   Sequence GenMap() { BuildGrids(); co_await WaitFrame(); }
//   engine().StartSequence(*this, GenMap());
class Sequence {
public:
  struct promise_type {
    // What the sequence waits for after its last step.
    enum class Wait { None, Frame, Seconds };
    Wait wait = Wait::None;
    double secondsLeft = 0;

    Sequence get_return_object() { return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_never initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { Reset(); }

  // True when the coroutine has run to its end (or there is none).
  bool Done() const { return !handle_ || handle_.done(); }
  // Gives up ownership of the coroutine frame to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_{};
};

// co_await WaitFrame(): resume in the next frame's sequence step.
struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept { h.promise().wait = Sequence::promise_type::Wait::Frame; }
  void await_resume() const noexcept {}
};

// co_await WaitSeconds(s): resume in the first frame after the one that started the wait at which
// the frame durations since then add up to s (at least one frame later, as for s <= 0).
struct WaitSeconds {
  double seconds;
  explicit WaitSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept {
    h.promise().wait = Sequence::promise_type::Wait::Seconds;
    h.promise().secondsLeft = seconds;
  }
  void await_resume() const noexcept {}
};

} // namespace pondle::engine
