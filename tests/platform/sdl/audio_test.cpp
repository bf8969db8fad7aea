// Sound through SDL_mixer on SDL's silent dummy driver: the mixer really plays,
// mutes and stops the clips; with no device at all the game goes on silently.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "platform/core/assets.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/widgets/audio_source.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using platform::AudioClip;
using platform::SdlAudio;

struct Sound {
  Sound() {
    test::UseOffscreenSdl();
    test::WriteTone(folder.Path() / "tone.wav");
    assets.contentFolder = folder.Path().string();
    tone.file = "tone.wav";
    missing.file = "no-such.wav";
    audio.SetAssets(&assets);
  }
  test::TempFolder folder;
  platform::AssetStore assets;
  AudioClip tone{"tone", 0.25f, ""};
  AudioClip missing{"missing", 0.25f, ""};
  AudioClip silent{"silent", 0.25f, ""};  // no file at all
  SdlAudio audio;
};

TEST(SdlAudioTest, AVoiceStartsMutesAndStopsOnItsOwnChannel) {
  Sound s;
  ASSERT_TRUE(s.audio.Open()) << SDL_GetError();
  const int source = s.audio.OpenSource();
  const int music = s.audio.Start(source, s.tone, /*loop=*/true, /*muted=*/false);
  const int quiet = s.audio.Start(source, s.tone, true, true);
  ASSERT_GE(music, 0);
  ASSERT_GE(quiet, 0);
  EXPECT_TRUE(s.audio.Playing(music));
  EXPECT_EQ(s.audio.Volume(music), MIX_MAX_VOLUME);
  EXPECT_EQ(s.audio.Volume(quiet), 0);

  s.audio.SetMuted(music, true);
  s.audio.SetMuted(quiet, false);
  EXPECT_EQ(s.audio.Volume(music), 0);
  EXPECT_EQ(s.audio.Volume(quiet), MIX_MAX_VOLUME);
  EXPECT_TRUE(s.audio.Playing(music)) << "muting keeps the sound going";

  s.audio.Stop(music);
  EXPECT_FALSE(s.audio.Playing(music));
  EXPECT_TRUE(s.audio.Playing(quiet));
  EXPECT_EQ(Mix_Playing(-1), 1);

  // The freed channel goes to the next start; the old voice no longer reaches it.
  const int next = s.audio.Start(source, s.tone, true, false);
  ASSERT_GE(next, 0);
  s.audio.Stop(music);
  s.audio.SetMuted(music, true);
  EXPECT_TRUE(s.audio.Playing(next));
  EXPECT_EQ(s.audio.Volume(next), MIX_MAX_VOLUME);
}

TEST(SdlAudioTest, EverySourceHasChannelsOfItsOwn) {
  Sound s;
  ASSERT_TRUE(s.audio.Open()) << SDL_GetError();
  const int busy = s.audio.OpenSource();
  const int other = s.audio.OpenSource();
  for (int i = 0; i < SdlAudio::kChannelsPerSource; ++i) ASSERT_GE(s.audio.Start(busy, s.tone, true, false), 0);
  // A source that plays on every channel of its own takes none from another.
  EXPECT_LT(s.audio.Start(busy, s.tone, true, false), 0);
  EXPECT_GE(s.audio.Start(other, s.tone, true, false), 0);
  EXPECT_EQ(Mix_Playing(-1), SdlAudio::kChannelsPerSource + 1);
}

// A device wanted soon opens when asked (after the first frame), or sooner at
// the first sound: a sound is never lost to the wait.
TEST(SdlAudioTest, ADeviceWantedSoonOpensWhenAskedOrAtTheFirstSound) {
  struct Case {
    const char* name;
    bool soundFirst;
  };
  for (const Case c : {Case{"asked first", false}, Case{"a sound first", true}}) {
    SCOPED_TRACE(c.name);
    Sound s;
    s.audio.OpenSoon();
    EXPECT_FALSE(s.audio.IsOpen());
    if (!c.soundFirst) {
      s.audio.OpenIfWanted();
      EXPECT_TRUE(s.audio.IsOpen()) << SDL_GetError();
    }
    const int voice = s.audio.Start(s.audio.OpenSource(), s.tone, true, false);
    ASSERT_GE(voice, 0) << SDL_GetError();
    EXPECT_TRUE(s.audio.IsOpen());
    EXPECT_TRUE(s.audio.Playing(voice));
    s.audio.Close();
  }
}

TEST(SdlAudioTest, NothingStartsWithoutAPlayableFileOrWithoutADevice) {
  struct Case {
    const char* name;
    const char* driver;
    AudioClip Sound::*clip;
  };
  const Case cases[] = {
      {"missing file", "dummy", &Sound::missing},
      {"clip without a file", "dummy", &Sound::silent},
      {"no sound device", "no-such-driver", &Sound::tone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sound s;
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    s.audio.Open();
    const int voice = s.audio.Start(s.audio.OpenSource(), s.*c.clip, false, false);
    EXPECT_LT(voice, 0);
    s.audio.Stop(voice);  // harmless
    s.audio.SetMuted(voice, true);
    s.audio.Close();
  }
}

// The window's backend on the off-screen driver, on the fixed-step clock.
std::unique_ptr<platform::SdlBackend> OpenOffscreenBackend() {
  test::UseOffscreenSdl();
  platform::SdlOptions options;
  options.softwareRenderer = true;
  options.fixedStep = true;
  std::string error;
  auto backend = platform::SdlBackend::Open(options, error);
  EXPECT_TRUE(backend) << error;
  return backend;
}

// The window's program opens its sound device once the first frame is shown,
// not before: opening it holds up nothing the player sees.
TEST(SdlAudioTest, TheBackendOpensItsDeviceOnceTheFirstFrameIsShown) {
  auto backend = OpenOffscreenBackend();
  ASSERT_TRUE(backend);
  platform::Engine engine(*backend);
  backend->Attach(engine);
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "no device before the first frame";
  engine.RunFrame();
  ASSERT_EQ(backend->FramesShown(), 1u);
  EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "the device opens after it";
}

TEST(SdlAudioTest, TheGamesAudioSourcesPlayThroughTheBackend) {
  test::TempFolder folder;
  test::WriteTone(folder.Path() / "tone.wav");
  auto backend = OpenOffscreenBackend();
  ASSERT_TRUE(backend);
  ASSERT_TRUE(backend->AudioOpen());
  {
    platform::Engine engine(*backend);
    backend->Attach(engine);
    engine.Assets().contentFolder = folder.Path().string();
    const AudioClip* tone = engine.Assets().AddClip({"tone", 0.25f, "tone.wav"});
    auto* source = engine.GetScene().CreateObject("speaker")->AddComponent<platform::AudioSource>();
    source->clip = tone;
    source->loop = true;
    source->Play();
    source->PlayOneShot(tone);
    EXPECT_EQ(Mix_Playing(-1), 2);
    source->SetMute(true);
    for (int channel = 0; channel < SdlAudio::kChannels; ++channel) {
      if (Mix_Playing(channel)) {
        EXPECT_EQ(Mix_Volume(channel, -1), 0) << "channel " << channel;
      }
    }
    source->Stop();
    EXPECT_EQ(Mix_Playing(-1), 0);
  }
}

}  // namespace
}  // namespace tarvix
