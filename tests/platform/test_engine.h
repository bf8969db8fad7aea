// A headless engine for tests, and small components that let a test see and
// steer what the frame loop does. The virtual clock advances 1/60 s per frame,
// so frame k runs at real (and, at time scale 1, game) time k/60.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"

namespace tarvix::test {

// The headless backend with a hook on the render phase, so tests can see what
// happens before and after it.
struct TestBackend : platform::HeadlessBackend {
  std::function<void()> onPresent;
  void Present(platform::Engine& engine) override {
    if (onPresent) onPresent();
    HeadlessBackend::Present(engine);
  }
};

struct TestEngine {
  TestBackend backend;
  platform::Engine engine{backend};

  platform::Scene& GetScene() { return engine.GetScene(); }
  platform::Time& GetTime() { return engine.GetTime(); }

  // Runs n frames.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }
  // Inside a frame: the number of that frame (the first is 0). Between frames:
  // the number of the next one.
  std::uint64_t Frame() const { return engine.GetTime().frameCount; }
};

// Labelled events with the frame they happened in, as "label@frame".
struct Trace {
  explicit Trace(const platform::Engine* e) : engine(e) {}

  const platform::Engine* engine;
  std::vector<std::string> events;

  void Mark(std::string_view label) {
    events.push_back(std::string(label) + "@" + std::to_string(engine->GetTime().frameCount));
  }
};

// A component that runs the functions a test gives it on its first-frame,
// every-frame and destruction calls.
class Hooks : public platform::ComponentOf<Hooks> {
 public:
  static constexpr std::string_view kTypeName = "TestHooks";

  std::function<void()> onStart;
  std::function<void()> onUpdate;
  std::function<void()> onDestroy;

  void OnStart() override {
    if (onStart) onStart();
  }
  void OnUpdate() override {
    if (onUpdate) onUpdate();
  }
  void OnDestroy() override {
    if (onDestroy) onDestroy();
  }
};

// A component that counts the engine's calls and, given a trace, records them
// as "label:call" ("create", "start", "update", "pause", "resume", "destroy").
class Probe : public platform::ComponentOf<Probe> {
 public:
  static constexpr std::string_view kTypeName = "TestProbe";

  Probe() = default;
  explicit Probe(Trace* trace, std::string label = "probe") : trace_(trace), label_(std::move(label)) {}

  int created = 0;
  int started = 0;
  int updates = 0;
  int destroyed = 0;
  std::vector<bool> pauses;

  void OnCreate() override {
    ++created;
    Mark("create");
  }
  void OnStart() override {
    ++started;
    Mark("start");
  }
  void OnUpdate() override {
    ++updates;
    Mark("update");
  }
  void OnApplicationPause(bool paused) override {
    pauses.push_back(paused);
    Mark(paused ? "pause" : "resume");
  }
  void OnDestroy() override {
    ++destroyed;
    Mark("destroy");
  }

 private:
  void Mark(std::string_view call) {
    if (trace_) trace_->Mark(label_ + ":" + std::string(call));
  }

  Trace* trace_ = nullptr;
  std::string label_;
};

}  // namespace tarvix::test
