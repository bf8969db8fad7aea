// The game booted in-process on the headless backend with the ad and analytics
// clients plugged in, a main document stored as the last run left it, and an
// optional loader that names the edition.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <stdexcept>
#include <string>

#include "../app/scenario.h"
#include "app/game_host.h"
#include "app/state_dump.h"
#include "controller/loader_link.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"
#include "services/services.h"

namespace tarvix::test {

// A loader that only names the edition and has no main document of its own.
class EditionLoader final : public platform::ComponentOf<EditionLoader>, public LoaderLink {
 public:
  static constexpr std::string_view kTypeName = "EditionLoader";
  explicit EditionLoader(StorePlatform edition) : edition_(edition) {}
  StorePlatform GetStorePlatform() const override { return edition_; }
  std::optional<platform::Json> GetMainJsonData() override { return std::nullopt; }
  void SetTargetLoadingBarImageAmount(float) override {}

 private:
  StorePlatform edition_;
};

struct ServiceGameOptions {
  static ServiceGameOptions With(std::optional<std::string> mainData, services::ServiceSettings settings = {}) {
    ServiceGameOptions o;
    o.mainData = std::move(mainData);
    o.settings = std::move(settings);
    return o;
  }
  std::optional<std::string> mainData;  // the text of "mainData"; none: no main document
  services::ServiceSettings settings;
  std::optional<StorePlatform> edition;  // none: no loader, the built-in edition
  platform::RuntimePlatform platform = platform::RuntimePlatform::Desktop;
};

class ServiceGame {
 public:
  explicit ServiceGame(ServiceGameOptions options, const TempFolder* data = nullptr)
      : own_(data ? nullptr : std::make_unique<TempFolder>()),
        data_((data ? data : own_.get())->Path()),
        backend_({}, options.platform) {
    if (options.mainData) {
      platform::Preferences(data_ / "preferences.json")
          .SetString("TarvixmainJsonDataText", "{\"mainData\": " + *options.mainData + "}");
    }
    services::InstallServices(options.settings);
    host_ = std::make_unique<app::GameHost>(backend_, app::HostOptions{1, data_.string()});
    std::string error;
    if (!host_->Boot(error)) throw std::runtime_error(error);
    if (options.edition) {
      // Announced before the controller's first frame, as a loader that started the game would be.
      auto* loader = Engine().GetScene().CreateObject("GameDownloader")->AddComponent<EditionLoader>(*options.edition);
      LoaderLink::SetInstance(loader);
    }
    // Start-up waits a second for the game values when there is a main document.
    Seconds(1.1);
  }
  ~ServiceGame() {
    host_.reset();
    platform_ext::Hooks() = {};
  }

  platform::Engine& Engine() { return host_->GetEngine(); }
  Tarvix& Game() { return *host_->Controller(); }
  services::ServiceHost* Services() { return services::ServiceHost::Find(Engine()); }
  platform::HeadlessBackend& Backend() { return backend_; }
  const fs::path& Data() const { return data_; }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine().RunFrame();
  }
  void Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }
  // Runs frames until `done` holds, at most `limit` seconds of the virtual clock.
  template <class F>
  bool FramesUntil(F done, double limit = 10.0) {
    for (int i = 0; i < static_cast<int>(limit * 60.0); ++i) {
      if (done()) return true;
      Engine().RunFrame();
    }
    return done();
  }
  // Frames until `done`, for answers that come from a real server: the frame loop
  // gives the network a moment between frames.
  template <class F>
  bool FramesUntilAnswered(F done, double virtualLimit = 600.0) {
    const auto wallLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < static_cast<int>(virtualLimit * 60); ++i) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > wallLimit) break;
      Engine().RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }
  // The state dump as the runner writes it.
  json Dump() { return json::parse(app::DumpState(*host_)); }

 private:
  std::unique_ptr<TempFolder> own_;
  fs::path data_;
  platform::HeadlessBackend backend_;
  std::unique_ptr<app::GameHost> host_;
};

}  // namespace tarvix::test
