// Jobs: the work runs off the calling thread, only awaited jobs count as
// background work, and a job handle never outlives its work.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/core/job_runner.h"

namespace tarvix {
namespace {

using platform::BackgroundWorkPending;
using platform::Job;

TEST(JobRunnerTest, OnlyAnAwaitedJobCountsAsBackgroundWorkWhileItRuns) {
  struct Case {
    Job::Kind kind;
    bool pending;
  };
  for (const Case& c : {Case{Job::Kind::Awaited, true}, Case{Job::Kind::Quiet, false}}) {
    SCOPED_TRACE(c.pending ? "awaited" : "quiet");
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::thread::id ranOn;
    Job job = Job::Start([&ranOn, gate] {
      gate.wait();
      ranOn = std::this_thread::get_id();
    }, c.kind);
    EXPECT_FALSE(job.Done());
    EXPECT_EQ(BackgroundWorkPending(), c.pending);
    go.set_value();
    job.Wait();
    EXPECT_TRUE(job.Done());
    EXPECT_FALSE(BackgroundWorkPending());
    EXPECT_NE(ranOn, std::this_thread::get_id());
  }
  EXPECT_TRUE(Job().Done()) << "no work is done work";
}

TEST(JobRunnerTest, DroppingOrReplacingAJobWaitsForItsWork) {
  struct Case {
    const char* what;
    void (*let)(Job& job);
  };
  const Case cases[] = {
      {"dropped", [](Job& job) { Job gone = std::move(job); }},
      {"replaced", [](Job& job) { job = Job::Start([] {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> go{false};
    int written = 0;
    Job job = Job::Start([&] {
      while (!go.load()) std::this_thread::yield();
      written = 42;
    });
    std::thread releaser([&go] { go = true; });
    c.let(job);
    EXPECT_EQ(written, 42);  // read after the work finished, never during
    releaser.join();
  }
}

}  // namespace
}  // namespace tarvix
