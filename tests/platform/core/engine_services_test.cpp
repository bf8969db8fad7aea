// Services offered through an engine: the latest live offer is found, an offer
// ends with its owner component, two engines keep theirs apart, and what the
// engine owns outlives every object's OnDestroy.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "../test_engine.h"
#include "platform/core/engine_services.h"

namespace tarvix {
namespace {

// Exercises service lookup by type, using a small service whose destructor can raise a flag.
// Lookups are compared by address, so a test tells which instance was found and not just that
// there was one. Provide is given counters that the test holds as locals, while Own takes a
// counter over, and Step carries out the destruction that ends an offer tied to a component.
struct Counter {
  static constexpr std::string_view kServiceName = "Counter";
  int value = 0;
  bool* gone = nullptr;
  ~Counter() {
    if (gone) *gone = true;
  }
};

TEST(EngineServices, TheLatestLiveOfferIsFoundAndTheOneBeforeComesBackWhenItEnds) {
  test::TestEngine te;
  platform::EngineServices& services = te.engine.Services();
  EXPECT_EQ(services.Find<Counter>(), nullptr);

  Counter host;
  services.Provide(&host);
  Counter fromGame;
  auto* owner = te.GetScene().CreateObject("game")->AddComponent<test::Hooks>();
  services.Provide(&fromGame, owner);
  EXPECT_EQ(services.Find<Counter>(), &fromGame);
  EXPECT_EQ(services.OwnerOf<Counter>(), owner);

  // Destroy only requests the destruction; the step carries it out, and with it ends the offer.
  te.GetScene().Destroy(&owner->Object());
  te.Step();
  EXPECT_EQ(services.Find<Counter>(), &host) << "the offer went with its owner";

  services.Provide(&fromGame);
  // The host is still on offer here. Offering it again moves it to the front without adding a
  // second entry: one Withdraw is enough, or the last lookup would still find it.
  services.Provide(&host);
  EXPECT_EQ(services.Find<Counter>(), &host) << "an offer made again is found first";
  services.Withdraw(&host);
  EXPECT_EQ(services.Find<Counter>(), &fromGame);
  services.Withdraw(&fromGame);
  EXPECT_EQ(services.Find<Counter>(), nullptr);
}

TEST(EngineServices, TwoEnginesKeepTheirServicesApart) {
  test::TestEngine first;
  test::TestEngine second;
  Counter one;
  first.engine.Services().Provide(&one);
  EXPECT_EQ(first.engine.Services().Find<Counter>(), &one);
  EXPECT_EQ(second.engine.Services().Find<Counter>(), nullptr);
}

TEST(EngineServices, WhatTheEngineOwnsIsThereForEveryOnDestroyAndGoesAfterIt) {
  // Both flags live outside the block because they are written while the engine is torn down at
  // its end.
  bool gone = false;
  bool reachedInOnDestroy = false;
  {
    test::TestEngine te;
    Counter& counter = te.engine.Services().Own(std::make_unique<Counter>());
    counter.gone = &gone;
    auto* hooks = te.GetScene().CreateObject("late")->AddComponent<test::Hooks>();
    platform::Engine& engine = te.engine;
    // Nothing destroys the object earlier, so this runs in the engine's teardown, where the
    // counter must still be found and its destructor not yet have run.
    hooks->onDestroy = [&] { reachedInOnDestroy = engine.Services().Find<Counter>() == &counter && !gone; };
    te.Step();
  }
  EXPECT_TRUE(reachedInOnDestroy);
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace tarvix
