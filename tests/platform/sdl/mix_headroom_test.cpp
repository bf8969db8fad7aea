// The mix through SDL's disk audio driver, which writes what the device would
// play into a file: a drop that clears six lines starts six line sounds and the
// placing sound at once; they come out loud and never at full scale.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>  // setenv

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/core/assets.h"
#include "platform/sdl/sdl_audio.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using platform::AudioClip;
using platform::SdlAudio;

// Plays the clips all in the same instant on sources of their own, waits for
// them to end and gives back every sample the device was sent.
std::vector<float> Render(const std::vector<const AudioClip*>& clips) {
  test::TempFolder folder;
  const std::string file = (folder.Path() / "mix.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  platform::AssetStore assets;
  assets.contentFolder = TARVIX_GENERATED_CONTENT_DIR;  // the build's generated/
  std::vector<float> samples;
  {
    SdlAudio audio;
    audio.SetAssets(&assets);
    if (!audio.Open()) {
      ADD_FAILURE() << "the disk audio driver did not open: " << SDL_GetError();
      return samples;
    }
    std::vector<int> voices;
    SDL_LockAudio();  // one buffer takes every start
    for (const AudioClip* clip : clips) voices.push_back(audio.Start(audio.OpenSource(), *clip, false, false));
    SDL_UnlockAudio();
    for (int v : voices) EXPECT_GE(v, 0);
    // The device plays in real time; the clips are a fraction of a second long.
    for (int waited = 0; waited < 300 && std::any_of(voices.begin(), voices.end(), [&](int v) { return audio.Playing(v); });
         ++waited) {
      SDL_Delay(10);
    }
    SDL_Delay(60);  // the buffer that held the clips' ends is written out
    audio.Close();
  }
  std::ifstream in(file, std::ios::binary);
  float s = 0.0f;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
  return samples;
}

TEST(MixHeadroomTest, ASixLineClearIsLoudAndNeverClips) {
  test::UseOffscreenSdl();
  const AudioClip row{"CompletedRow", 0.3f, "generated/sounds/CompletedRow.wav"};
  const AudioClip place{"PlacingSound", 0.15f, "generated/sounds/PlacingSound.wav"};
  const AudioClip buzz{"IncorrectPlacement", 0.2f, "generated/sounds/IncorrectPlacement.wav"};
  struct Case {
    const char* name;
    std::vector<const AudioClip*> clips;
    float loudest;  // at least this peak: the limiter does not make the mix faint
  };
  const std::vector<const AudioClip*> six(6, &row);
  std::vector<const AudioClip*> sixAndPlace = six;
  sixAndPlace.push_back(&place);
  std::vector<const AudioClip*> ten(9, &row);
  ten.push_back(&buzz);
  const Case cases[] = {
      {"one line", {&row}, 0.4f},
      {"six lines and the landing", sixAndPlace, 0.8f},
      {"ten effects at once", ten, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> mix = Render(c.clips);
    ASSERT_GT(mix.size(), 44100u / 10) << "a tenth of a second at least was written";
    float peak = 0.0f;
    int clipped = 0, flat = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
      const float a = std::abs(mix[i]);
      peak = std::max(peak, a);
      clipped += a >= 1.0f;
      // Clipping flattens the wave's tops: the same loud value on three frames in a row.
      if (i >= 4 && a > 0.5f && mix[i] == mix[i - 2] && mix[i] == mix[i - 4]) ++flat;
    }
    EXPECT_EQ(clipped, 0) << "samples at or beyond full scale; peak " << peak;
    EXPECT_EQ(flat, 0) << "flattened tops";
    EXPECT_GE(peak, c.loudest);
  }
}

}  // namespace
}  // namespace tarvix
