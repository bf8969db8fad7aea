// Timed routines as C++20 coroutines. A Routine owns its coroutine frame; the
// scheduler owns the Routine on behalf of the component that started it, and
// destroying that component destroys the frame. Routines resume only in the
// frame loop (phase 4 for timed waits and next frame, phase 6 for end of frame).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace tarvix::platform {

class RoutineScheduler;

struct RoutineWait {
  enum class Kind { None, Seconds, NextFrame, EndOfFrame, Until };
  Kind kind = Kind::None;
  double resumeAt = 0.0;         // game time, for Seconds
  std::int64_t frame = -1;       // frame in which the routine suspended (-1: before the first)
  std::uint64_t stamp = 0;       // scheduler step in which the routine suspended
  std::function<bool()> ready;   // for Until
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    RoutineScheduler* scheduler = nullptr;
    // The innermost task this routine awaits (task.h), the frame the scheduler
    // resumes; empty while the routine waits itself.
    std::coroutine_handle<> leaf;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    // A routine that throws is a programming error of the game.
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Done() const { return !handle_ || handle_.done(); }
  Handle GetHandle() const { return handle_; }
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  Handle handle_{};
};

// co_await WaitSeconds{0.5}: resumes in the first later frame whose game time
// is at or past the time of the wait plus the seconds. Time scale 0 holds it.
struct WaitSeconds {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// co_await NextFrame{}: resumes in the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// co_await EndOfFrame{}: resumes after this frame has been rendered.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// co_await WaitUntil{pred}: resumes in the first later frame in which pred() holds.
struct WaitUntil {
  std::function<bool()> ready;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace tarvix::platform
