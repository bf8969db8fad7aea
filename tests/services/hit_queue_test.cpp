// The queue of hits in the data folder: what survives a restart, what the cap
// and the age limit drop, and how batches are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../app/scenario.h"
#include "services/hit_queue.h"
#include "services/measurement_protocol.h"

namespace tarvix::services {
namespace {

using test::TempFolder;

// Checks a hit queue backed by a file, mostly by filling one queue object and looking at what it,
// or a second one on the same path, then holds. Queue gives each test its own temporary folder and
// gathers the log lines, so messages can be compared word for word. The tests pass in all times as
// plain milliseconds, so expiry is tested without waiting.
struct Queue {
  TempFolder folder;
  std::vector<std::string> log;
  std::filesystem::path File() const { return folder.Path() / "queue.json"; }
  // The log callback captures this, so the Queue must stay in place and outlive every HitQueue it
  // opens.
  HitQueue Open(std::size_t cap = 100) {
    return HitQueue(File(), cap, [this](const std::string& line) { log.push_back(line); });
  }
};

std::string Hit(int n) { return "v=1&ev=" + std::to_string(n); }

TEST(HitQueue, HitsSurviveARestartAndLeaveOnceSent) {
  Queue q;
  {
    // The inner scope destroys the first queue before the file is opened again, as a restart
    // would.
    HitQueue queue = q.Open();
    for (int i = 0; i < 3; ++i) queue.Push({Hit(i), 1000 + i});
  }
  HitQueue reopened = q.Open();
  ASSERT_EQ(reopened.Size(), 3u);
  std::vector<QueuedHit> batch = reopened.NextBatch(2000, kMaxBatchHits);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].payload, Hit(0));
  EXPECT_EQ(batch[2].queuedAtMs, 1002);
  reopened.Push({Hit(3), 1500});  // made while the batch was on its way
  // Removal goes by the batch that was sent. Clearing the queue here would lose Hit(3), which came
  // after the batch was cut.
  reopened.RemoveSent(batch);
  // The next lines open the file while this queue is still alive, so the removal must be on disk
  // by then.
  reopened.Sync();
  EXPECT_EQ(q.Open().Size(), 1u) << "only the new hit is left, on disk too";
  EXPECT_EQ(q.Open().Hits().front().payload, Hit(3));
}

TEST(HitQueue, TheCapDropsTheOldestAndSaysSo) {
  Queue q;
  HitQueue queue = q.Open(3);
  // Hits 0 to 2 fill the cap; hit 3 pushes out 0 and hit 4 pushes out 1. That leaves Hit(2) in
  // front and one log line for each drop.
  for (int i = 0; i < 5; ++i) queue.Push({Hit(i), i});
  ASSERT_EQ(queue.Size(), 3u);
  EXPECT_EQ(queue.Hits().front().payload, Hit(2));
  EXPECT_EQ(q.log, (std::vector<std::string>{"analytics queue full (3 hits): dropped the 1 oldest",
                                             "analytics queue full (3 hits): dropped the 1 oldest"}));
}

TEST(HitQueue, BatchesHoldTwentyHitsOrSixteenKilobytesAndSkipExpiredHits) {
  Queue q;
  HitQueue queue = q.Open(100);
  const std::int64_t now = kMaxHitAgeMs + 10'000;
  queue.Push({Hit(-1), 0});  // waited past what a collector accepts
  for (int i = 0; i < 25; ++i) queue.Push({Hit(i), now - 5});
  // Cutting a batch drops expired hits from the queue but leaves the batch itself in it: 26 hits
  // go in, one expires, 25 remain.
  std::vector<QueuedHit> batch = queue.NextBatch(now, kMaxBatchHits);
  EXPECT_EQ(batch.size(), kMaxBatchHits);
  EXPECT_EQ(batch.front().payload, Hit(0));
  EXPECT_EQ(queue.Size(), 25u) << "the expired hit is gone";

  queue.Clear();
  const std::string big = "v=1&el=" + std::string(7000, 'x');
  // Each payload is 7007 bytes, so two take 14014 and three would take 21021. Here the size limit
  // ends the batch, long before the count does.
  for (int i = 0; i < 3; ++i) queue.Push({big, now});
  EXPECT_EQ(queue.NextBatch(now, kMaxBatchHits).size(), 2u) << "a third 7 KB hit would pass 16 KB";
}

TEST(HitQueue, AFileThatIsNotAQueueOrHoldsForeignLinesGivesNoRequestBody) {
  Queue q;
  // Bad entries are dropped one by one: a payload with a line break, one that is not hit
  // parameters, and one that is a number. The good entry beside them is kept.
  test::WriteTextFile(q.File(), "{\"hits\": [{\"payload\": \"v=1&ev=1\", \"queuedAt\": 5},"
                                " {\"payload\": \"v=1&ev=2\\nPOST /x\", \"queuedAt\": 5},"
                                " {\"payload\": \"GET /\", \"queuedAt\": 5}, {\"payload\": 7}]}");
  HitQueue queue = q.Open();
  ASSERT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.Hits().front().payload, "v=1&ev=1");
  // Cut-off JSON, an object without hits and a bare array all count as unreadable. The log is
  // cleared each round so that exactly one line is expected.
  for (const char* text : {"{\"hits\": [", "{\"version\": 1}", "[1, 2]"}) {
    test::WriteTextFile(q.File(), text);
    q.log.clear();
    EXPECT_EQ(q.Open().Size(), 0u) << text;
    EXPECT_EQ(q.log, (std::vector<std::string>{"analytics queue queue.json is unreadable; starting empty"})) << text;
  }
}

}  // namespace
}  // namespace tarvix::services
