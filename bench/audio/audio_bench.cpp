// Costs of sound on the game thread: decoding the game's clips, a Play call (trace included) on
// the loopback device and without one, and mixing many playing sources.

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/trace.h"
#include "engine/data/scene_files.h"
#include "support/engine_harness.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

engine::AudioClipPtr Tone(double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(12000.0 * std::sin(0.0628 * static_cast<double>(i)));
  }
  return engine::AudioClip::FromSamples("tone", 44100, 1, std::move(samples)).Value();
}

engine::AudioSettings Loopback() {
  engine::AudioSettings settings;
  settings.output = engine::AudioSettings::Output::Loopback;
  return settings;
}

void BM_DecodeGameClip(benchmark::State& state, const char* name) {
  std::string path = engine::data::FindAssetsDir("") + "/audio/" + name + ".ogg";
  double seconds = 0.0;
  for (auto _ : state) {
    auto clip = engine::AudioClip::LoadFile(name, path);
    if (!clip) {
      state.SkipWithError(clip.Error().c_str());
      return;
    }
    seconds = clip.Value()->Length();
    benchmark::DoNotOptimize(clip.Value()->Samples().data());
  }
  state.counters["clip_seconds"] = seconds;
}
BENCHMARK_CAPTURE(BM_DecodeGameClip, theme, "theme")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeGameClip, jump, "jump")->Unit(benchmark::kMicrosecond);

// One Play on a source that plays already, with a trace listening: the cost of a sound cue.
void BM_PlayCall(benchmark::State& state) {
  testing_support::EngineHarness engine;
  engine::AudioSettings settings = Loopback();
  if (state.range(0) == 0) settings.output = engine::AudioSettings::Output::None;
  engine::audio::Install(engine.Get(), settings);
  engine::TraceCapture trace;
  auto* source = engine.CreateObject("speaker")->AddComponent<engine::AudioSource>();
  source->clip = Tone(0.5);
  source->Play();
  for (auto _ : state) {
    source->Play();
  }
  state.SetLabel(state.range(0) == 0 ? "no device" : "loopback device");
}
BENCHMARK(BM_PlayCall)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// Mixing a frame's worth of sound (735 frames at 44.1 kHz, one 60 Hz frame) with n sources
// playing, plus the per-frame sync of the audio system.
void BM_MixAFrame(benchmark::State& state) {
  testing_support::EngineHarness engine;
  engine::AudioSystem& system = engine::audio::Install(engine.Get(), Loopback());
  engine::AudioClipPtr tone = Tone(2.0);
  for (int i = 0; i < state.range(0); ++i) {
    auto* source = engine.CreateObject("speaker")->AddComponent<engine::AudioSource>();
    source->clip = tone;
    source->loop = true;
    source->pitch = 0.5f + 0.01f * static_cast<float>(i);
    source->Play();
  }
  for (auto _ : state) {
    engine.Frame(1.0 / 60.0);
    benchmark::DoNotOptimize(system.RenderLoopbackSamples(735).data());
  }
}
BENCHMARK(BM_MixAFrame)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleOutput(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
