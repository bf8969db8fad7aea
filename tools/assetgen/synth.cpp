/*
 * Turns a sound recipe into interleaved float samples at kSampleRate. ReadSound checks the fields
 * and converts beats, note names and semitones into seconds and hertz, so the rendering code works
 * on plain numbers. RenderSound then builds one buffer per track: RenderNote adds the notes to it,
 * and echo and the track's filter run over their sum before it is panned into the mix. Gain, loop
 * start and closing fade come last, because they work on the finished mix. Noise is seeded from
 * the recipe's seed, so rendering a recipe again repeats it.
 */
#include "assetgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>

#include "assetgen/recipe.h"

namespace tarvix::assetgen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kMinAttack = 0.0008;  // even a hard attack starts from silence

// ReadSound gives this list to AllowOnly, so a new top-level field must be added here as well or
// recipes that use it are rejected.
const std::vector<std::string_view> kSoundKeys = {"clip", "length", "channels", "loop", "peak", "gain", "fade", "tempo",
                                                  "seed", "instruments", "tracks", "vars", "comment"};

// ---- Recipe values -----------------------------------------------------------

struct Envelope {
  // Times are in seconds, sustain is a level from 0 to 1. EnvelopeAt reads sustain only when decay
  // is above 0; without a decay the note holds at full level.
  double attack = 0.005, decay = 0, sustain = 1, release = 0.05;
};

struct FilterSettings {
  enum Type { None, Low, High, Band } type = None;
  double cutoff = 1000, q = 0.7071, to = 0, time = 0;  // to > 0: the cutoff moves to it over time
};

enum class Wave { Sine, Triangle, Square, Saw, Noise, Harmonics };

// Detune and vibrato depth are in cents, bends in semitones, rates in hertz and times in seconds.
// fmRatio multiplies the note's frequency, and fmIndex is a phase swing in radians. A zero
// bendTime, vibratoDepth or fmIndex switches that effect off in RenderNote.
struct Instrument {
  Wave wave = Wave::Sine;
  std::vector<double> harmonics;
  double duty = 0.5, noise = 0, gain = 1;
  double detune = 0;
  int unison = 1;
  double bendFrom = 0, bendTo = 0, bendTime = 0, bendCurve = 1;
  double vibratoRate = 0, vibratoDepth = 0, vibratoDelay = 0;
  double fmRatio = 0, fmIndex = 0, fmDecay = 0;
  Envelope envelope;
  FilterSettings filter;
};

struct Note {
  double start = 0, length = 0, velocity = 1;  // seconds
  std::vector<double> freqs;
};

struct Echo {
  double delay = 0, feedback = 0, mix = 0;
};

struct Track {
  Instrument instrument;
  std::vector<Note> notes;
  double pan = 0, gain = 1;
  FilterSettings filter;
  Echo echo;
};

// Takes null, a frequency in hertz or a note name. "Bb5" starts at 11 for B, the flat makes it 10,
// octave 5 gives 12 * 6 + 10 = 82, and 13 semitones above A4 (69, 440 Hz) is about 932.3 Hz.
// Accidentals can stack and may cross the octave: "Cb4" is 59, the same as "B3". Null gives 0 Hz,
// which leaves the phase in RenderNote standing still.
double NoteFrequency(const Field& f) {
  if (f.IsNull()) return 0;
  if (f.IsNumber()) return f.NumberIn(0, 20000);
  const std::string s = f.String();
  static const std::map<char, int> kSteps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  std::size_t i = 0;
  const auto step = s.empty() ? kSteps.end() : kSteps.find(static_cast<char>(std::toupper(static_cast<unsigned char>(s[0]))));
  if (step == kSteps.end()) f.Fail("\"" + s + "\" is not a note (like \"C4\", \"F#3\", \"Bb5\") or a frequency");
  int semitone = step->second;
  ++i;
  while (i < s.size() && (s[i] == '#' || s[i] == 'b')) semitone += s[i++] == '#' ? 1 : -1;
  if (i == s.size()) f.Fail("\"" + s + "\" needs an octave number (like \"C4\")");
  int octave = 0;
  bool negative = false;
  if (s[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == s.size()) f.Fail("\"" + s + "\" is not a note");
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) f.Fail("\"" + s + "\" is not a note");
    octave = octave * 10 + (s[i] - '0');
  }
  if (negative) octave = -octave;
  const int midi = 12 * (octave + 1) + semitone;
  return 440.0 * std::exp2((midi - 69) / 12.0);
}

FilterSettings ReadFilter(const Field& f) {
  f.AllowOnly({"type", "cutoff", "q", "to", "time"});
  FilterSettings settings;
  const std::string type = f.Get("type").String();
  if (type == "lowpass") settings.type = FilterSettings::Low;
  else if (type == "highpass") settings.type = FilterSettings::High;
  else if (type == "bandpass") settings.type = FilterSettings::Band;
  else f.Get("type").Fail("unknown filter \"" + type + "\" (lowpass, highpass, bandpass)");
  settings.cutoff = f.Get("cutoff").NumberIn(10, 20000);
  settings.q = f.NumberIn("q", settings.q, 0.1, 30);
  settings.to = f.NumberIn("to", 0, 10, 20000);
  settings.time = f.NumberIn("time", 0, 0, 60);
  // "time" without "to" is accepted and changes nothing, since FilterBuffer moves the cutoff only
  // when both are above 0.
  if (f.Has("to") && !f.Has("time")) f.Get("to").Fail("a moving cutoff needs \"time\"");
  return settings;
}

Instrument ReadInstrument(const Field& f) {
  f.AllowOnly({"wave", "harmonics", "duty", "noise", "gain", "detune", "unison", "bend", "vibrato", "fm", "envelope",
               "filter", "comment"});
  Instrument in;
  const std::string wave = f.String("wave", "sine");
  if (wave == "sine") in.wave = Wave::Sine;
  else if (wave == "triangle") in.wave = Wave::Triangle;
  else if (wave == "square") in.wave = Wave::Square;
  else if (wave == "saw") in.wave = Wave::Saw;
  else if (wave == "noise") in.wave = Wave::Noise;
  else if (wave == "harmonics") in.wave = Wave::Harmonics;
  else f.Get("wave").Fail("unknown wave \"" + wave + "\" (sine, triangle, square, saw, noise, harmonics)");
  // The list and the wave must come together: a list beside another wave fails, and so does this
  // wave without a list. Item 0 is the amplitude of the fundamental, item 1 of twice its
  // frequency, and so on.
  if (auto h = f.Find("harmonics")) {
    if (in.wave != Wave::Harmonics) h->Fail("only for \"wave\": \"harmonics\"");
    if (h->Size() == 0) h->Fail("needs at least one harmonic");
    for (std::size_t i = 0; i < h->Size(); ++i) in.harmonics.push_back(h->Item(i).NumberIn(-4, 4));
  } else if (in.wave == Wave::Harmonics) {
    f.Fail("\"wave\": \"harmonics\" needs a \"harmonics\" list");
  }
  in.duty = f.NumberIn("duty", 0.5, 0.05, 0.95);
  in.noise = f.NumberIn("noise", 0, 0, 4);
  in.gain = f.NumberIn("gain", 1, 0, 16);
  in.detune = f.NumberIn("detune", 0, 0, 1200);
  in.unison = f.Integer("unison", 1, 1, 8);
  if (auto b = f.Find("bend")) {
    b->AllowOnly({"from", "to", "time", "curve"});
    in.bendFrom = b->NumberIn("from", 0, -96, 96);
    in.bendTo = b->NumberIn("to", 0, -96, 96);
    // Required, with a lower limit above 0, because RenderNote divides by it and takes 0 to mean
    // no bend.
    in.bendTime = b->Get("time").NumberIn(1e-4, 60);
    in.bendCurve = b->NumberIn("curve", 1, 0.1, 16);
  }
  if (auto v = f.Find("vibrato")) {
    v->AllowOnly({"rate", "depth", "delay"});
    in.vibratoRate = v->Get("rate").NumberIn(0, 40);
    in.vibratoDepth = v->Get("depth").NumberIn(0, 1200);
    in.vibratoDelay = v->NumberIn("delay", 0, 0, 60);
  }
  if (auto m = f.Find("fm")) {
    m->AllowOnly({"ratio", "index", "decay"});
    in.fmRatio = m->Get("ratio").NumberIn(0.01, 32);
    in.fmIndex = m->Get("index").NumberIn(0, 32);
    in.fmDecay = m->NumberIn("decay", 0, 0, 60);
  }
  if (auto e = f.Find("envelope")) {
    e->AllowOnly({"attack", "decay", "sustain", "release"});
    in.envelope.attack = e->NumberIn("attack", in.envelope.attack, 0, 60);
    in.envelope.decay = e->NumberIn("decay", 0, 0, 60);
    // The default depends on the decay just read, so decay has to be read first. With a decay the
    // note dies away to 0, like a pluck; without one it holds at 1.
    in.envelope.sustain = e->NumberIn("sustain", in.envelope.decay > 0 ? 0 : 1, 0, 1);
    // The lower limit keeps EnvelopeAt from dividing by zero.
    in.envelope.release = e->NumberIn("release", in.envelope.release, 0.001, 60);
  }
  if (auto flt = f.Find("filter")) in.filter = ReadFilter(*flt);
  return in;
}

// ---- Signal pieces -------------------------------------------------------------

class Biquad {
 public:
  // Replaces the coefficients but keeps the past samples, so FilterBuffer can move the cutoff in
  // mid-signal without restarting the filter.
  void Set(const FilterSettings& settings, double cutoff) {
    // The upper limit is 19845 Hz, so a recipe's 20000 is lowered a little. It stays below half
    // the sample rate, where sin(w) and with it alpha would reach 0.
    const double fc = std::clamp(cutoff, 10.0, kSampleRate * 0.45);
    const double w = kTwoPi * fc / kSampleRate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2 * settings.q);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (settings.type) {
      case FilterSettings::Low: b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2; break;
      case FilterSettings::High: b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2; break;
      case FilterSettings::Band: b0 = alpha, b1 = 0, b2 = -alpha; break;
      case FilterSettings::None: b0 = 1 + alpha, b1 = -2 * cw, b2 = 1 - alpha; break;
    }
    const double a0 = 1 + alpha;
    // Dividing by a0 here lets Step run without a division per sample.
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = -2 * cw / a0, a2_ = (1 - alpha) / a0;
  }
  double Step(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The order matters: each older value is moved along before the newer one overwrites it.
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Runs a filter over a buffer, moving the cutoff when its settings ask for it.
void FilterBuffer(const FilterSettings& settings, std::vector<double>& buffer, std::size_t begin, std::size_t end) {
  if (settings.type == FilterSettings::None) return;
  Biquad f;
  f.Set(settings, settings.cutoff);
  const bool moving = settings.to > 0 && settings.time > 0;
  for (std::size_t i = begin; i < end; ++i) {
    // New coefficients every 32 samples, about 0.7 ms, save computing a cosine, a sine and a power
    // for each sample.
    if (moving && (i - begin) % 32 == 0) {
      const double t = std::min(1.0, static_cast<double>(i - begin) / kSampleRate / settings.time);
      // Moves by equal ratios, not equal steps in hertz, so the sweep sounds even: from 200 to
      // 3200 Hz it is at 800 Hz halfway through. Once t reaches 1 the cutoff stays at "to".
      f.Set(settings, settings.cutoff * std::pow(settings.to / settings.cutoff, t));
    }
    buffer[i] = f.Step(buffer[i]);
  }
}

class Random {
 public:
  // The multiplication and addition turn small neighbouring seeds into very different states, and
  // give seed 0 a nonzero one. A state of 0 would stay 0 through every shift and xor in Next.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  double Next() {  // -1 to 1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // The top 53 bits divided by 2^52 cover 0 up to just under 2, so the result can be -1 but
    // never quite 1.
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }

 private:
  std::uint64_t state_;
};

// Correction that rounds off a jump in a wave to reduce aliasing. t is the phase since the jump
// and dt the phase per sample; only the sample on either side of the jump is touched. It rises
// from 0 to 1 before the jump and from -1 back to 0 after it, so a saw that subtracts it passes
// through 0 instead of leaping from 1 to -1.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// Uses floor so that negative phases wrap upwards too: -0.25 becomes 0.75. Both FM and the duty
// offset in RenderNote can make a phase negative.
double Frac(double x) { return x - std::floor(x); }

// Level at t seconds into a note whose key is let go at gate. The factor 5 leaves e^-5, under 1
// percent, of the fall to sustain once the decay time has passed. Release starts from the level
// reached at gate, so a note of 0.002 s with an attack of 0.005 s fades from 0.4 and does not jump
// to 1. The squared curve is down to a quarter of that level halfway through.
double EnvelopeAt(const Envelope& e, double t, double gate) {
  auto held = [&](double s) {
    const double attack = std::max(e.attack, kMinAttack);
    if (s < attack) return s / attack;
    if (e.decay <= 0) return 1.0;
    return e.sustain + (1 - e.sustain) * std::exp(-(s - attack) * 5.0 / e.decay);
  };
  if (t < gate) return held(t);
  const double x = (t - gate) / e.release;
  if (x >= 1) return 0;
  return held(gate) * (1 - x) * (1 - x);
}

// Adds one note to out, growing it when the note rings past its end. The voices are summed in a
// buffer of their own, so the instrument's filter and its cutoff sweep start afresh with each
// note.
void RenderNote(const Instrument& in, const Note& note, std::uint64_t seed, std::vector<double>& out) {
  const double total = note.length + in.envelope.release;
  const auto first = static_cast<std::size_t>(std::llround(note.start * kSampleRate));
  const auto frames = static_cast<std::size_t>(std::ceil(total * kSampleRate));
  if (out.size() < first + frames) out.resize(first + frames, 0.0);
  std::vector<double> voice(frames, 0.0);
  Random random(seed);
  const double dt = 1.0 / kSampleRate;
  // Dividing by the square root of the voice count keeps chords and unison about as loud as a
  // single voice: three notes with unison 2 are six voices at 0.41 each. freqs must not be empty,
  // which ReadSound ensures.
  const double level = note.velocity * in.gain / std::sqrt(static_cast<double>(in.unison * note.freqs.size()));
  for (double base : note.freqs) {
    for (int u = 0; u < in.unison; ++u) {
      // Spreads the voices evenly from -detune to +detune: three voices at 12 cents sit at -12, 0
      // and 12. A single voice stays in tune whatever the detune, and the test also avoids
      // dividing by zero.
      const double spread = in.unison > 1 ? (2.0 * u / (in.unison - 1) - 1.0) * in.detune : 0.0;
      double phase = 0, modPhase = 0;
      for (std::size_t i = 0; i < frames; ++i) {
        const double t = i * dt;
        double cents = spread;
        if (in.bendTime > 0) {
          const double x = std::min(1.0, t / in.bendTime);
          // A curve of 1 is a straight glide, and higher values do most of it early: from 0 to 12
          // semitones with curve 2, halfway in time is 0.75 of the way, 900 cents. After bendTime
          // the pitch stays at bendTo.
          cents += 100 * (in.bendFrom + (in.bendTo - in.bendFrom) * (1 - std::pow(1 - x, in.bendCurve)));
        }
        if (in.vibratoDepth > 0 && t > in.vibratoDelay) {
          // The depth grows over 0.15 s and the sine starts at 0 when the delay ends, so the pitch
          // does not jump.
          const double fadeIn = std::min(1.0, (t - in.vibratoDelay) / 0.15);
          cents += in.vibratoDepth * fadeIn * std::sin(kTwoPi * in.vibratoRate * (t - in.vibratoDelay));
        }
        const double freq = cents != 0 ? base * std::exp2(cents / 1200.0) : base;
        double p = phase;
        if (in.fmIndex > 0) {
          const double index = in.fmDecay > 0 ? in.fmIndex * std::exp(-t / in.fmDecay) : in.fmIndex;
          // The modulator shifts only p, the phase used for this sample; the running phase stays
          // unmodulated. Dividing by 2 pi turns the index from radians into cycles.
          p += index * std::sin(kTwoPi * modPhase) / kTwoPi;
        }
        const double step = freq * dt;
        double v = 0;
        switch (in.wave) {
          case Wave::Sine: v = std::sin(kTwoPi * p); break;
          // The quarter-cycle offset makes the triangle start at 0 and rise, as the sine does.
          case Wave::Triangle: v = 1 - 4 * std::abs(Frac(p + 0.25) - 0.5); break;
          case Wave::Square: {
            // A pulse of any duty, centred on zero: a narrow or wide pulse
            // would otherwise carry a steady offset of 2 x duty - 1.
            const double f = Frac(p);
            // With a duty of 0.25 the two levels are 1.5 and -0.5, which average to 0 over a
            // cycle.
            v = (f < in.duty ? 1.0 : -1.0) - (2 * in.duty - 1);
            // The pulse jumps up at phase 0 and down at the duty point, so the two corrections
            // have opposite signs.
            v += PolyBlep(f, step) - PolyBlep(Frac(p - in.duty), step);
            break;
          }
          case Wave::Saw: {
            const double f = Frac(p + 0.5);
            v = 2 * f - 1 - PolyBlep(f, step);
            break;
          }
          case Wave::Noise: v = random.Next(); break;
          case Wave::Harmonics:
            for (std::size_t k = 0; k < in.harmonics.size(); ++k) {
              // Harmonics at or above 19845 Hz are left out because they would fold back as false
              // tones: at 5000 Hz the first three sound and the fourth does not.
              if (freq * (k + 1) < kSampleRate * 0.45) v += in.harmonics[k] * std::sin(kTwoPi * (k + 1) * p);
            }
            break;
        }
        if (in.noise > 0) v += in.noise * random.Next();
        voice[i] += v * level;
        // Adding up steps, rather than multiplying frequency by time, keeps the wave unbroken
        // while bends and vibrato change the frequency.
        phase = Frac(phase + step);
        modPhase = Frac(modPhase + freq * in.fmRatio * dt);
      }
    }
  }
  FilterBuffer(in.filter, voice, 0, frames);
  // The envelope comes after the filter, so the filter's own ringing fades out with the note as
  // well.
  for (std::size_t i = 0; i < frames; ++i) out[first + i] += voice[i] * EnvelopeAt(in.envelope, i * dt, note.length);
}

struct Parsed {
  std::string name;
  std::size_t frames = 0;
  int channels = 1;
  bool loop = false;
  double peak = 0, gain = 1, fade = 0.01;
  std::uint64_t seed = 1;
  std::vector<Track> tracks;
};

// With withTracks false it stops after the general fields, so faults in instruments or tracks are
// not reported.
Parsed ReadSound(const Field& root, const std::filesystem::path& recipe, bool withTracks) {
  root.AllowOnly(kSoundKeys);
  Parsed s;
  s.name = root.String("clip", recipe.stem().string());
  const double length = root.Get("length").NumberIn(0.001, 600);
  // The shortest length, 0.001 s, still gives 44 frames, so RenderSound can take remainders by the
  // frame count.
  s.frames = static_cast<std::size_t>(std::llround(length * kSampleRate));
  s.channels = root.Integer("channels", 1, 1, 2);
  s.loop = root.Bool("loop", false);
  s.peak = root.NumberIn("peak", 0, 0, 1);
  s.gain = root.NumberIn("gain", 1, 0, 64);
  s.fade = root.NumberIn("fade", 0.01, 0, length);
  s.seed = static_cast<std::uint64_t>(root.Integer("seed", 1, 0, 1 << 30));
  if (!withTracks) return s;
  // Seconds per beat: 0.5 at tempo 120. The default tempo of 60 makes beats and seconds the same.
  const double beat = 60.0 / root.NumberIn("tempo", 60, 1, 1000);

  std::map<std::string, Instrument> named;
  if (auto ins = root.Find("instruments")) {
    if (!ins->IsObject()) ins->Fail("expected an object of named instruments");
    for (auto it = ins->Json().begin(); it != ins->Json().end(); ++it) named[it.key()] = ReadInstrument(ins->Get(it.key()));
  }
  const Field tracks = root.Get("tracks");
  for (std::size_t t = 0; t < tracks.Size(); ++t) {
    const Field tf = tracks.Item(t);
    tf.AllowOnly({"instrument", "notes", "repeat", "every", "offset", "transpose", "pan", "gain", "filter", "echo",
                  "comment"});
    Track track;
    const Field inst = tf.Get("instrument");
    if (inst.IsString()) {
      auto it = named.find(inst.String());
      if (it == named.end()) inst.Fail("no instrument named \"" + inst.String() + "\" in \"instruments\"");
      track.instrument = it->second;
    } else {
      track.instrument = ReadInstrument(inst);
    }
    track.pan = tf.NumberIn("pan", 0, -1, 1);
    track.gain = tf.NumberIn("gain", 1, 0, 16);
    if (auto flt = tf.Find("filter")) track.filter = ReadFilter(*flt);
    if (auto echo = tf.Find("echo")) {
      echo->AllowOnly({"delay", "feedback", "mix"});
      track.echo.delay = echo->Get("delay").NumberIn(0.001, 10);
      // Staying below 1 makes the repeats die away and keeps the logarithm in RenderSound from
      // being 0.
      track.echo.feedback = echo->NumberIn("feedback", 0.3, 0, 0.95);
      track.echo.mix = echo->NumberIn("mix", 0.3, 0, 1);
    }
    const int repeat = tf.Integer("repeat", 1, 1, 1000);
    const double every = tf.NumberIn("every", 0, 0, 1e5);
    if (repeat > 1 && !tf.Has("every")) tf.Get("repeat").Fail("a repeated track needs \"every\" (beats)");
    const double offset = tf.Number("offset", 0);
    // Semitones become a frequency factor: 12 gives 2, -12 gives 0.5.
    const double transpose = std::exp2(tf.NumberIn("transpose", 0, -96, 96) / 12.0);
    const Field notes = tf.Get("notes");
    for (int r = 0; r < repeat; ++r) {
      for (std::size_t n = 0; n < notes.Size(); ++n) {
        const Field nf = notes.Item(n);
        if (nf.Size() != 3 && nf.Size() != 4) nf.Fail("a note is [start, pitch, length] or [start, pitch, length, velocity]");
        Note note;
        // In beats until the last factor: start 1, offset 2 and every 4 in the second pass (r = 1)
        // at tempo 120 give (1 + 2 + 4) * 0.5 = 3.5 s. The offset may be negative, hence the check
        // for a start below 0 further down.
        note.start = (nf.Item(0).NumberIn(0, 1e5) + offset + r * every) * beat;
        const Field pitch = nf.Item(1);
        if (pitch.IsArray()) {
          if (pitch.Size() == 0) pitch.Fail("a chord needs at least one note");
          for (std::size_t k = 0; k < pitch.Size(); ++k) note.freqs.push_back(NoteFrequency(pitch.Item(k)) * transpose);
        } else {
          note.freqs.push_back(NoteFrequency(pitch) * transpose);
        }
        note.length = nf.Item(2).NumberIn(1e-4, 1e5) * beat;
        note.velocity = nf.Size() == 4 ? nf.Item(3).NumberIn(0, 4) : 1.0;
        if (note.start < 0) nf.Item(0).Fail("starts before the sound does");
        // A loop may have notes that start past its end, because RenderSound wraps them round to
        // the beginning.
        if (!s.loop && note.start >= length) nf.Item(0).Fail("starts after the sound has ended");
        track.notes.push_back(std::move(note));
      }
    }
    s.tracks.push_back(std::move(track));
  }
  return s;
}

}  // namespace

SoundRecipeInfo ReadSoundRecipeInfo(const std::filesystem::path& recipe) {
  RecipeFiles files;
  const Parsed s = ReadSound(files.Load(recipe), recipe, false);
  // Computed from the rounded frame count, not the "length" field, so it matches what RenderSound
  // produces.
  return {s.name, static_cast<double>(s.frames) / kSampleRate};
}

SoundResult RenderSound(const std::filesystem::path& recipe) {
  RecipeFiles files;
  const Parsed s = ReadSound(files.Load(recipe), recipe, true);
  const std::size_t n = s.frames;
  std::vector<std::vector<double>> mix(static_cast<std::size_t>(s.channels), std::vector<double>(n, 0.0));
  for (std::size_t t = 0; t < s.tracks.size(); ++t) {
    const Track& track = s.tracks[t];
    std::vector<double> buffer(n, 0.0);
    for (std::size_t k = 0; k < track.notes.size(); ++k) {
      // Track and note indexes enter the seed so that noise varies from note to note yet repeats
      // from one rendering to the next.
      RenderNote(track.instrument, track.notes[k], s.seed * 1000003u + t * 7919u + k, buffer);
    }
    if (track.echo.delay > 0) {
      const auto d = static_cast<std::size_t>(std::llround(track.echo.delay * kSampleRate));
      // Long enough for the repeats to fall below -60 dB.
      const double repeats = track.echo.feedback > 0 ? std::log(0.001) / std::log(track.echo.feedback) : 1.0;
      // A feedback of 0.5 needs 9.97 repeats, rounded up to 10, plus one: 11 delays of extra room.
      const std::size_t tail = d * static_cast<std::size_t>(std::ceil(repeats) + 1);
      buffer.resize(buffer.size() + tail, 0.0);
      std::vector<double> wet(buffer.size(), 0.0);
      // Must run forwards, since each sample reads an echo computed d frames earlier. The echoes
      // go into a separate buffer, so the first comes back at mix, the next at mix * feedback.
      for (std::size_t i = d; i < buffer.size(); ++i) wet[i] = buffer[i - d] + track.echo.feedback * wet[i - d];
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] += track.echo.mix * wet[i];
    }
    // Runs after the echo, so the repeats are filtered along with the notes.
    FilterBuffer(track.filter, buffer, 0, buffer.size());
    // Equal-power pan; a mono sound takes the track as it is.
    const double angle = (track.pan + 1) * kPi / 4;
    // The factor of root 2 makes the centre exactly 1 on both sides; a track panned fully left
    // gets 1.41 on the left and 0 on the right.
    const double gains[2] = {s.channels == 2 ? std::cos(angle) * std::sqrt(2.0) : 1.0,
                             s.channels == 2 ? std::sin(angle) * std::sqrt(2.0) : 1.0};
    for (std::size_t c = 0; c < mix.size(); ++c) {
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        // A loop wraps what rings past its end round to its start; other sounds stop.
        if (i >= n && !s.loop) break;
        mix[c][i % n] += buffer[i] * track.gain * gains[c];
      }
    }
  }

  // One peak is taken over both channels, so scaling to it keeps the stereo balance.
  double peak = 0;
  for (const auto& ch : mix) {
    for (double v : ch) peak = std::max(peak, std::abs(v));
  }
  // A "peak" above 0 takes the place of "gain": 0.8 with a measured peak of 2 scales by 0.4. A
  // silent mix falls back to "gain" and avoids dividing by zero.
  const double gain = s.peak > 0 && peak > 0 ? s.peak / peak : s.gain;
  for (auto& ch : mix) {
    for (double& v : ch) v *= gain;
  }

  std::size_t shift = 0;
  if (s.loop) {
    // Start the loop where the wave crosses zero (within 10 ms), so it begins
    // from silence and ends on the sample just before it: no click either way.
    const auto window = static_cast<long>(kSampleRate / 100);
    double best = 1e30;
    for (long k = -window; k <= window; ++k) {
      const std::size_t i = static_cast<std::size_t>((k + static_cast<long>(n)) % static_cast<long>(n));
      const std::size_t prev = (i + n - 1) % n;
      double cost = 0;
      // The sample before the start becomes the loop's last one, so it counts too, at half weight.
      // Both channels share one start, so their costs are added.
      for (const auto& ch : mix) cost += std::abs(ch[i]) + 0.5 * std::abs(ch[prev]);
      if (cost < best) {
        best = cost;
        shift = i;
      }
    }
  } else {
    const auto fadeFrames = static_cast<std::size_t>(std::llround(s.fade * kSampleRate));
    for (auto& ch : mix) {
      // k counts back from the last sample, which is multiplied by 0. A fade of 0 skips the loop
      // and with it the division by fadeFrames.
      for (std::size_t k = 0; k < fadeFrames && k < n; ++k) {
        const double x = static_cast<double>(k) / fadeFrames;  // 0 on the last sample
        ch[n - 1 - k] *= 0.5 - 0.5 * std::cos(kPi * x);
      }
    }
  }

  SoundResult result;
  result.name = s.name;
  result.used = files.Used();
  result.sound.sampleRate = kSampleRate;
  result.sound.channels = s.channels;
  result.sound.samples.resize(n * static_cast<std::size_t>(s.channels));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < mix.size(); ++c) {
      // Reading from shift onwards turns the loop round to its chosen start; for other sounds
      // shift is 0. The clamp matters when "gain" pushes the mix past full scale.
      result.sound.samples[i * mix.size() + c] = static_cast<float>(std::clamp(mix[c][(i + shift) % n], -1.0, 1.0));
    }
  }
  return result;
}

}  // namespace tarvix::assetgen
