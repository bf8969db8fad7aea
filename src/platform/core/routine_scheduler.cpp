#include "platform/core/routine_scheduler.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "platform/core/component.h"
#include "platform/core/time.h"

namespace tarvix::platform {
namespace {

void SetWait(Routine::Handle h, RoutineWait::Kind kind, double seconds = 0.0, std::function<bool()> ready = {}) {
  RoutineScheduler* scheduler = h.promise().scheduler;
  assert(scheduler && "Start a routine with Component::StartRoutine before it waits.");
  RoutineWait& wait = h.promise().wait;
  wait.kind = kind;
  wait.resumeAt = scheduler->GameTime() + seconds;
  wait.frame = scheduler->CurrentFrame();
  wait.stamp = scheduler->Stamp();
  wait.ready = std::move(ready);
}

// Waits in seconds compare game time with a little slack, so that a wait of
// 0.5 s is not stretched by a frame through rounding of summed frame steps.
constexpr double kTimeSlack = 1e-6;

}  // namespace

void WaitSeconds::await_suspend(Routine::Handle h) const { SetWait(h, RoutineWait::Kind::Seconds, seconds); }
void NextFrame::await_suspend(Routine::Handle h) const { SetWait(h, RoutineWait::Kind::NextFrame); }
void EndOfFrame::await_suspend(Routine::Handle h) const { SetWait(h, RoutineWait::Kind::EndOfFrame); }
void WaitUntil::await_suspend(Routine::Handle h) const { SetWait(h, RoutineWait::Kind::Until, 0.0, ready); }

double RoutineScheduler::GameTime() const { return time_.gameTime; }
std::int64_t RoutineScheduler::CurrentFrame() const {
  // Between frames the counter already names the coming frame; a wait that
  // begins then belongs to the frame that just ended.
  const auto frame = static_cast<std::int64_t>(time_.frameCount);
  return time_.inFrame ? frame : frame - 1;
}

void RoutineScheduler::Start(Component& owner, Routine routine) {
  Routine::Handle h = routine.GetHandle();
  if (!h) return;
  h.promise().scheduler = this;
  entries_.push_back(Entry{owner.GetHandle(), std::move(routine)});
  Resume(entries_.size() - 1);
  if (passDepth_ == 0) Compact();
}

void RoutineScheduler::Resume(std::size_t index) {
  Routine::Handle h = entries_[index].routine.GetHandle();
  if (!h || h.done()) return;
  if (entries_[index].stop || !HandleTable::Resolve(entries_[index].owner)) {
    entries_[index].routine.Reset();  // the owner is gone: the routine ends
    return;
  }
  h.promise().wait = RoutineWait{};
  // A routine inside a chain of awaited tasks goes on where the chain waits.
  const std::coroutine_handle<> next = h.promise().leaf ? h.promise().leaf : std::coroutine_handle<>(h);
  ++running_;
  next.resume();  // may start further routines and so move entries_
  --running_;
  Entry& entry = entries_[index];
  if (entry.stop || h.done()) entry.routine.Reset();
}

void RoutineScheduler::ResumeTimed() {
  ++stamp_;
  ++passDepth_;
  const std::size_t count = entries_.size();  // routines started during the pass wait for later frames
  for (std::size_t i = 0; i < count; ++i) {
    Routine::Handle h = entries_[i].routine.GetHandle();
    if (!h || h.done()) continue;
    const RoutineWait& wait = h.promise().wait;
    if (wait.frame >= static_cast<std::int64_t>(time_.frameCount)) continue;
    bool due = false;
    switch (wait.kind) {
      case RoutineWait::Kind::Seconds: due = time_.gameTime + kTimeSlack >= wait.resumeAt; break;
      case RoutineWait::Kind::NextFrame: due = true; break;
      case RoutineWait::Kind::Until: due = !wait.ready || wait.ready(); break;
      case RoutineWait::Kind::EndOfFrame:
      case RoutineWait::Kind::None: break;
    }
    if (due) Resume(i);
  }
  --passDepth_;
  Compact();
}

void RoutineScheduler::ResumeEndOfFrame() {
  const std::uint64_t phase = ++stamp_;
  ++passDepth_;
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Routine::Handle h = entries_[i].routine.GetHandle();
    if (!h || h.done()) continue;
    const RoutineWait& wait = h.promise().wait;
    if (wait.kind == RoutineWait::Kind::EndOfFrame && wait.stamp < phase) Resume(i);
  }
  --passDepth_;
  Compact();
}

void RoutineScheduler::StopAll(const Component& owner) {
  for (Entry& entry : entries_) {
    if (entry.owner != owner.GetHandle()) continue;
    // A routine that is running right now is ended when it next suspends.
    if (running_ > 0) {
      entry.stop = true;
    } else {
      entry.routine.Reset();
    }
  }
  if (passDepth_ == 0 && running_ == 0) Compact();
}

void RoutineScheduler::Clear() {
  assert(running_ == 0 && "Clear() from inside a routine");
  // Destroying a routine runs its locals' destructors, which may stop other
  // routines and so reach back into the list: take it out first.
  std::vector<Entry> dying;
  dying.swap(entries_);
  dying.clear();
}

std::size_t RoutineScheduler::ActiveCount() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.routine.Done(); }));
}

double RoutineScheduler::EarliestWake() const {
  double earliest = std::numeric_limits<double>::infinity();
  for (const Entry& e : entries_) {
    Routine::Handle h = e.routine.GetHandle();
    if (!h || h.done() || e.stop) continue;
    const RoutineWait& wait = h.promise().wait;
    if (wait.kind != RoutineWait::Kind::Seconds) return -std::numeric_limits<double>::infinity();
    earliest = std::min(earliest, wait.resumeAt - kTimeSlack);
  }
  return earliest;
}

void RoutineScheduler::Compact() {
  if (running_ > 0) return;
  std::erase_if(entries_, [](const Entry& e) { return e.routine.Done(); });
}

}  // namespace tarvix::platform
