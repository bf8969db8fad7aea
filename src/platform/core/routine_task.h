// Tasks: steps of a routine that hand a value back to whoever awaits them
// (`T value = co_await Step();`). A task is lazy: it starts when awaited, runs
// at once up to its first wait, and from then on the scheduler resumes it
// through the routine at the root of its chain, in the frame loop only. The
// awaiting frame owns the task, so stopping the root routine destroys every
// frame of the chain, innermost last.
#pragma once

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/core/routine.h"

namespace tarvix::platform {

template <class T = void>
class Task;

namespace detail {

template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<Task<T>> : std::true_type {};

// The routine at the root of the chain that `awaiting` belongs to.
template <class P>
Routine::Handle RootOf(std::coroutine_handle<P> awaiting) {
  if constexpr (std::is_same_v<P, Routine::promise_type>) {
    return awaiting;
  } else {
    return awaiting.promise().root;
  }
}

struct TaskPromiseBase {
  Routine::Handle root;                // set when the task is awaited
  std::coroutine_handle<> continuation;  // the frame that awaits it

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> finished) noexcept {
      TaskPromiseBase& p = finished.promise();
      // From now on the chain goes on in the awaiting frame.
      const bool awaitedByRoot = p.continuation.address() == p.root.address();
      p.root.promise().leaf = awaitedByRoot ? std::coroutine_handle<>() : p.continuation;
      return p.continuation;
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  // As with routines: a task that throws is a programming error of the game.
  void unhandled_exception() { std::terminate(); }

  // The engine's waits (seconds, frames, conditions, requests) register on the
  // root routine, which is what the scheduler watches; the root remembers
  // this frame as the one to resume.
  template <class A>
  struct RootedAwaiter {
    A& awaitable;  // a temporary or local of this frame: alive across the wait
    TaskPromiseBase& promise;
    bool await_ready() { return awaitable.await_ready(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> self) {
      promise.root.promise().leaf = self;
      awaitable.await_suspend(promise.root);
    }
    decltype(auto) await_resume() { return awaitable.await_resume(); }
  };
  template <class A>
    requires(!IsTask<std::remove_cvref_t<A>>::value)
  RootedAwaiter<std::remove_reference_t<A>> await_transform(A&& awaitable) {
    return {awaitable, *this};
  }
  template <class U>
  Task<U>& await_transform(Task<U>& task) {
    return task;
  }
  template <class U>
  Task<U>&& await_transform(Task<U>&& task) {
    return std::move(task);
  }
};

template <class T>
struct TaskResult {
  std::optional<T> value;
  template <class U = T>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T Take() { return std::move(*value); }
};
template <>
struct TaskResult<void> {
  void return_void() {}
  void Take() {}
};

}  // namespace detail

template <class T>
class Task {
 public:
  struct promise_type : detail::TaskPromiseBase, detail::TaskResult<T> {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool Done() const { return !handle_ || handle_.done(); }

  struct Awaiter {
    Handle task;
    bool await_ready() const noexcept { return task.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
      const Routine::Handle root = detail::RootOf(awaiting);
      task.promise().root = root;
      task.promise().continuation = awaiting;
      root.promise().leaf = task;
      return task;  // starts it now, in the awaiting frame's turn
    }
    T await_resume() { return task.promise().Take(); }
  };
  Awaiter operator co_await() & {
    assert(handle_ && "Await a task that holds a coroutine (this one was moved from).");
    return Awaiter{handle_};
  }
  Awaiter operator co_await() && {
    assert(handle_ && "Await a task that holds a coroutine (this one was moved from).");
    return Awaiter{handle_};
  }

 private:
  explicit Task(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  Handle handle_{};
};

}  // namespace tarvix::platform
