// Work off the frame thread as a step of a routine: `T result = co_await
// OnWorker(work)`. The work runs as an awaited job (job_runner.h); its result
// reaches the awaiting frame in the frame loop. When the routine is stopped
// meanwhile, its frame waits for the work before it goes, so the work may use
// what it captured by value and nothing else.
//
// GCC 12 destroys twice a temporary with a destructor that sits in a co_await
// expression (an argument of the awaited call, a WaitUntil made in place):
// make such things named locals first, then await (`auto step = F(x); co_await step;`).
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/core/job_runner.h"
#include "platform/core/routine.h"
#include "platform/core/routine_task.h"

namespace tarvix::platform {

template <class F>
Task<std::invoke_result_t<F&>> OnWorker(F work) {
  using T = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<T>) {
    const Job job = Job::Start(std::move(work));
    const WaitUntil finished{[&job] { return job.Done(); }};
    co_await finished;
  } else {
    auto result = std::make_shared<std::optional<T>>();
    const Job job = Job::Start([work = std::move(work), result]() mutable { result->emplace(work()); });
    const WaitUntil finished{[&job] { return job.Done(); }};
    co_await finished;
    co_return std::move(**result);
  }
}

}  // namespace tarvix::platform
