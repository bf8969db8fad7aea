// Runs the timed routines of every component. Entries keep the order in which
// their routines were started, so routines waiting for the same moment resume in
// start order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace tarvix::platform {

class Component;
struct Time;

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Time& time) : time_(time) {}
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Registers the routine for its owner and runs it at once up to its first wait.
  void Start(Component& owner, Routine routine);
  // Phase 4: resumes routines whose wait for seconds, next frame or a condition is over.
  void ResumeTimed();
  // Phase 6: resumes routines waiting for the end of the frame.
  void ResumeEndOfFrame();
  // Ends every routine of the owner (its frames are destroyed).
  void StopAll(const Component& owner);
  // Ends every routine (scene teardown).
  void Clear();

  std::size_t ActiveCount() const;
  // The earliest game time at which a routine may resume: -infinity when one
  // waits for the next frame, the end of a frame or a condition (it is due in
  // every frame); +infinity when none waits. What lets an idle window sleep.
  double EarliestWake() const;
  double GameTime() const;
  std::int64_t CurrentFrame() const;
  std::uint64_t Stamp() const { return stamp_; }

 private:
  struct Entry {
    Handle owner;
    Routine routine;
    bool stop = false;
  };
  void Resume(std::size_t index);
  void Compact();

  const Time& time_;
  std::vector<Entry> entries_;
  std::uint64_t stamp_ = 1;
  int passDepth_ = 0;
  int running_ = 0;
};

}  // namespace tarvix::platform
