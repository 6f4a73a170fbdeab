#include "art/SoundArt.h"
#include "art/Catalog.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pondle::art {

namespace {

constexpr float Pi = 3.14159265f;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12); }

// A mixing buffer with one voice primitive; everything else is built from it.
struct Mixer {
  int rate;
  std::vector<float> out;
  std::uint32_t noise = 0x1234567u;

  Mixer(int r, double seconds) : rate(r), out(std::size_t(seconds * r) + 1, 0.0f) {}

  float Noise() {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return float(noise & 0xFFFF) / 32767.5f - 1;
  }

  // A tone from `at` seconds for `length` seconds, its pitch gliding from hz0 to hz1, with an attack
  // and an exponential decay; `duty` shapes the square wave.
  void Tone(double at, double length, float hz0, float hz1, Wave wave, float volume, float attack = 0.005f,
            float decay = 8, float duty = 0.5f, float vibrato = 0) {
    std::size_t start = std::size_t(at * rate), n = std::size_t(length * rate);
    float phase = 0;
    for (std::size_t i = 0; i < n && start + i < out.size(); ++i) {
      float t = float(i) / float(rate), u = float(i) / float(n);
      float hz = hz0 + (hz1 - hz0) * u;
      if (vibrato > 0) hz *= 1 + 0.02f * std::sin(2 * Pi * vibrato * t);
      phase += hz / float(rate);
      phase -= std::floor(phase);
      float s = 0;
      switch (wave) {
      case Wave::Sine:
        s = std::sin(2 * Pi * phase);
        break;
      case Wave::Square:
        s = phase < duty ? 0.6f : -0.6f;
        break;
      case Wave::Triangle:
        s = 4 * std::abs(phase - 0.5f) - 1;
        break;
      case Wave::Saw:
        s = (2 * phase - 1) * 0.6f;
        break;
      case Wave::Noise:
        s = Noise();
        break;
      }
      float env = std::min(1.0f, t / std::max(attack, 1e-4f)) * std::exp(-decay * t);
      // a short fade at the end keeps every note free of clicks
      float tail = std::min(1.0f, float(n - i) / (0.004f * float(rate)));
      out[start + i] += s * env * tail * volume;
    }
  }

  void Finish(float peak = 0.8f) {
    float m = 0;
    for (float s : out) m = std::max(m, std::abs(s));
    if (m > peak)
      for (float& s : out) s *= peak / m;
  }
};

// A small tune: a chord progression, a melody in scale degrees, bass and a light beat.
struct TuneSpec {
  float bpm;
  int key; // MIDI note of the tonic
  bool minor;
  int chords[8]; // scale degree (0-based) of each bar's chord
  int bars;
  const char* melody; // one char per eighth: '1'..'9' scale degrees above the tonic, 'a'..'c' above that,
                      // '-' hold, '.' rest
  Wave lead;
  float swing;
};

const TuneSpec Tunes[5] = {
    // MENU: easy-going, major
    {108,
     72,
     false,
     {0, 5, 3, 4, 0, 5, 3, 4},
     8,
     "1-3-5-3-4-6-5---3-5-8-5-4-2-1---1-3-5-3-4-6-5-8-7-5-6-7-8---.-",
     Wave::Triangle,
     0},
    // GAMEPLAY1: bright and bouncy
    {128,
     67,
     false,
     {0, 4, 5, 3, 0, 4, 3, 4},
     8,
     "5.5.6.5.3-1-2.3.4.3.2-5-5.5.6.5.8-7-6.5.4.2.1---3.5.8.5.6.4.2-5-",
     Wave::Square,
     0.1f},
    // GAMEPLAY2: minor, a little sneaky
    {118,
     69,
     true,
     {0, 5, 2, 6, 0, 3, 4, 4},
     8,
     "1.3.5.3.6-5-3.1.2.3.4.5.3---1.3.5.8.7-5-6.5.4.3.2-7-1---5.4.3.2.",
     Wave::Square,
     0.05f},
    // GAMEPLAY3: quick and playful
    {140,
     65,
     false,
     {0, 3, 4, 0, 5, 3, 1, 4},
     8,
     "8.7.5.3.4.5.6---5.6.5.3.2.3.1---8.7.5.3.4.6.8---7.5.6.7.8---.-.-",
     Wave::Square,
     0},
    // BONUS: fast, sparkling
    {156, 74, false, {0, 4, 5, 3, 0, 4, 3, 4}, 8, "1358a853246a9642135a8c8a9753461-", Wave::Triangle, 0},
};

int ScaleNote(int key, bool minor, int degree) {
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int minorScale[7] = {0, 2, 3, 5, 7, 8, 10};
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int step = degree - octave * 7;
  return key + octave * 12 + (minor ? minorScale[step] : major[step]);
}

} // namespace

Clip SoundArt::Tune(int which, int sampleRate) {
  const TuneSpec& spec = Tunes[which];
  double beat = 60.0 / spec.bpm, eighth = beat / 2, bar = beat * 4;
  double length = bar * spec.bars;
  Mixer m(sampleRate, length);
  // melody: the pattern repeats to fill the bars
  std::string melody = spec.melody;
  std::size_t eighths = std::size_t(spec.bars * 8);
  for (std::size_t i = 0; i < eighths; ++i) {
    char c = melody[i % melody.size()];
    if (c == '-' || c == '.') continue;
    int degree = c >= '1' && c <= '9' ? c - '1' : c - 'a' + 9;
    std::size_t hold = 1;
    while (hold < 4 && i + hold < eighths && melody[(i + hold) % melody.size()] == '-') ++hold;
    float hz = MidiHz(float(ScaleNote(spec.key, spec.minor, degree)));
    double at = double(i) * eighth + (i % 2 ? spec.swing * eighth : 0);
    float dur = float(hold * eighth * 0.95);
    float vol = spec.lead == Wave::Square ? 0.13f : 0.22f;
    m.Tone(at, dur, hz, hz, spec.lead, vol, 0.01f, 2.5f, 0.25f, 5);
    m.Tone(at, dur, hz * 2, hz * 2, Wave::Sine, 0.04f, 0.01f, 4);
  }
  for (int b = 0; b < spec.bars; ++b) {
    int root = spec.chords[b];
    double t0 = b * bar;
    // bass: root on 1 and 3, fifth on the off-beats
    for (int q = 0; q < 4; ++q) {
      int deg = root + (q % 2 ? 4 : 0);
      float hz = MidiHz(float(ScaleNote(spec.key - 24, spec.minor, deg)));
      m.Tone(t0 + q * beat, beat * 0.9, hz, hz, Wave::Triangle, 0.32f, 0.005f, 3);
    }
    // soft chord pad: arpeggiated triad in eighths
    for (int e = 0; e < 8; ++e) {
      int deg = root + (e % 3) * 2;
      float hz = MidiHz(float(ScaleNote(spec.key - 12, spec.minor, deg)));
      m.Tone(t0 + e * eighth, eighth * 0.9, hz, hz, Wave::Sine, 0.07f, 0.01f, 6);
    }
    // beat: kick on 1 and 3, hat on the eighths, snare on 2 and 4
    for (int q = 0; q < 4; ++q) {
      double t = t0 + q * beat;
      if (q % 2 == 0)
        m.Tone(t, 0.16, 140, 45, Wave::Sine, 0.45f, 0.002f, 18);
      else
        m.Tone(t, 0.12, 0, 0, Wave::Noise, 0.12f, 0.001f, 26);
      m.Tone(t + eighth, 0.04, 0, 0, Wave::Noise, 0.05f, 0.001f, 80);
      m.Tone(t, 0.03, 0, 0, Wave::Noise, 0.03f, 0.001f, 90);
    }
  }
  m.Finish(0.7f);
  return {sampleRate, std::move(m.out), true};
}

Clip SoundArt::Effect(const std::string& name, int rate) {
  auto arpeggio = [&](Mixer& m, std::vector<float> notes, double step, Wave wave, float vol, double from = 0) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
      float hz = MidiHz(notes[i]);
      m.Tone(from + double(i) * step, step * 2.5, hz, hz, wave, vol, 0.003f, 7, 0.3f);
      m.Tone(from + double(i) * step, step * 2.5, hz * 2, hz * 2, Wave::Sine, vol * 0.3f, 0.003f, 9);
    }
  };
  if (name == "DOT") { // a water drop: a quick upward blip
    Mixer m(rate, 0.12);
    m.Tone(0, 0.1, 620, 1250, Wave::Sine, 0.6f, 0.002f, 30);
    m.Tone(0, 0.05, 1250, 1900, Wave::Triangle, 0.12f, 0.001f, 60);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "CAUGHT") { // a happy little run upwards
    Mixer m(rate, 0.5);
    arpeggio(m, {72, 76, 79, 84}, 0.06, Wave::Square, 0.25f);
    m.Tone(0, 0.25, 300, 900, Wave::Sine, 0.25f, 0.002f, 10);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "BONUS") { // sparkles: a fast high run with chimes
    Mixer m(rate, 0.9);
    arpeggio(m, {79, 83, 86, 91, 95, 98}, 0.05, Wave::Triangle, 0.3f);
    for (int i = 0; i < 6; ++i)
      m.Tone(0.3 + i * 0.07, 0.3, MidiHz(96 + float(i % 3) * 3), MidiHz(96 + float(i % 3) * 3), Wave::Sine, 0.15f,
             0.001f, 9);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name.size() == 6 && name.compare(0, 5, "COMBO") == 0 && name[5] >= '2' && name[5] <= '5') {
    int n = name[5] - '0'; // more notes and a higher chord for a bigger combo
    Mixer m(rate, 0.35 + 0.07 * n + 0.45);
    std::vector<float> notes;
    for (int i = 0; i <= n; ++i) notes.push_back(float(76 + 2 * (n - 2) + (i % 3) * 4 + (i / 3) * 12));
    arpeggio(m, notes, 0.07, Wave::Square, 0.2f);
    double at = 0.07 * (n + 1);
    float root = float(79 + 2 * (n - 2));
    for (float interval : {0.0f, 4.0f, 7.0f, 12.0f})
      m.Tone(at, 0.45, MidiHz(root + interval), MidiHz(root + interval), Wave::Triangle, 0.18f, 0.005f, 5);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "CLEAR_STAGE") { // fanfare and a held major chord
    Mixer m(rate, 1.5);
    std::vector<float> notes = {67, 72, 76, 79};
    for (std::size_t i = 0; i < notes.size(); ++i)
      m.Tone(double(i) * 0.13, 0.16, MidiHz(notes[i]), MidiHz(notes[i]), Wave::Square, 0.2f, 0.005f, 3, 0.3f);
    for (float n : {72.0f, 76.0f, 79.0f, 84.0f}) {
      m.Tone(0.55, 0.9, MidiHz(n), MidiHz(n), Wave::Square, 0.1f, 0.01f, 2.2f, 0.3f, 5);
      m.Tone(0.55, 0.9, MidiHz(n - 12), MidiHz(n - 12), Wave::Triangle, 0.15f, 0.01f, 2);
    }
    m.Tone(0.55, 0.3, 0, 0, Wave::Noise, 0.1f, 0.001f, 12);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "GAME_OVER") { // falling, sighing notes
    Mixer m(rate, 1.6);
    std::vector<float> notes = {67, 66, 65, 64};
    for (std::size_t i = 0; i < notes.size(); ++i) {
      double len = i + 1 == notes.size() ? 0.8 : 0.26;
      float hz = MidiHz(notes[i]);
      m.Tone(double(i) * 0.28, len, hz, i + 1 == notes.size() ? hz * 0.94f : hz, Wave::Triangle, 0.4f, 0.01f, 2, 0.5f,
             i + 1 == notes.size() ? 6.0f : 0.0f);
      m.Tone(double(i) * 0.28, len, hz / 2, hz / 2, Wave::Sine, 0.2f, 0.01f, 2);
    }
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "CUT") { // a snip
    Mixer m(rate, 0.2);
    m.Tone(0, 0.05, 0, 0, Wave::Noise, 0.4f, 0.001f, 40);
    m.Tone(0.04, 0.1, 1800, 500, Wave::Square, 0.2f, 0.001f, 25, 0.2f);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "OBSTACLE") { // a dull thud
    Mixer m(rate, 0.25);
    m.Tone(0, 0.22, 150, 55, Wave::Sine, 0.7f, 0.002f, 14);
    m.Tone(0, 0.04, 0, 0, Wave::Noise, 0.2f, 0.001f, 60);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "OBSTACLE2") { // a wooden knock
    Mixer m(rate, 0.2);
    m.Tone(0, 0.12, 420, 300, Wave::Triangle, 0.5f, 0.001f, 30);
    m.Tone(0.07, 0.1, 380, 280, Wave::Triangle, 0.35f, 0.001f, 35);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "SCORE_COUNT") { // a coin
    Mixer m(rate, 0.4);
    m.Tone(0, 0.08, MidiHz(83), MidiHz(83), Wave::Square, 0.22f, 0.001f, 10, 0.25f);
    m.Tone(0.08, 0.3, MidiHz(88), MidiHz(88), Wave::Square, 0.22f, 0.001f, 9, 0.25f);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "HIT_THORN") { // a prick and an "ow" downwards
    Mixer m(rate, 0.3);
    m.Tone(0, 0.02, 0, 0, Wave::Noise, 0.5f, 0.0005f, 100);
    m.Tone(0.01, 0.22, 950, 260, Wave::Square, 0.25f, 0.002f, 9, 0.3f);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "HIT_SAW") { // a buzzing saw biting through
    Mixer m(rate, 0.45);
    m.Tone(0, 0.4, 170, 230, Wave::Saw, 0.4f, 0.01f, 4, 0.5f, 28);
    m.Tone(0, 0.4, 340, 460, Wave::Saw, 0.2f, 0.01f, 5, 0.5f, 31);
    m.Tone(0, 0.35, 0, 0, Wave::Noise, 0.15f, 0.01f, 6);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "HIT_THUNDER") { // a crackling zap falling away
    Mixer m(rate, 0.6);
    m.Tone(0, 0.5, 1600, 90, Wave::Square, 0.25f, 0.001f, 5, 0.15f);
    for (int i = 0; i < 6; ++i) m.Tone(i * 0.06, 0.05, 0, 0, Wave::Noise, 0.35f, 0.001f, 40);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "EMPTY_LOOP") { // a hollow double plop going nowhere
    Mixer m(rate, 0.4);
    m.Tone(0, 0.14, 330, 250, Wave::Triangle, 0.45f, 0.003f, 14);
    m.Tone(0.15, 0.2, 250, 170, Wave::Triangle, 0.4f, 0.003f, 11);
    m.Tone(0, 0.3, 165, 120, Wave::Sine, 0.25f, 0.005f, 8);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  if (name == "LINE_DROPPED") { // a short falling buzz: the line lets go
    Mixer m(rate, 0.35);
    m.Tone(0, 0.28, 520, 180, Wave::Square, 0.2f, 0.002f, 7, 0.35f);
    m.Tone(0, 0.03, 0, 0, Wave::Noise, 0.2f, 0.001f, 50);
    m.Finish();
    return {rate, std::move(m.out), false};
  }
  return {rate, std::vector<float>(std::size_t(rate / 20), 0.0f), false};
}

Clip SoundArt::Synthesize(const std::string& name, bool music, int sampleRate) {
  sampleRate = std::clamp(sampleRate, 8000, 96000);
  if (music) {
    const auto& tunes = MusicNames();
    for (std::size_t i = 0; i < tunes.size(); ++i)
      if (tunes[i] == name) return Tune(int(i), sampleRate);
  }
  return Effect(name, sampleRate);
}

} // namespace pondle::art
