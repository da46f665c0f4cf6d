// Latency of the platform services on the game thread: a preferences write and a change of the
// data file (both handed to a writer thread, which makes them durable), an analytics LogEvent
// (queued on the disk when it returns), and, for comparison, the durable paths themselves: a
// preferences write waited for and a synchronous save of a data file. Each benchmark reports the
// median and the 99th percentile of single calls in microseconds.

#include "engine/base/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "game/flow/local_storage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A fresh folder for one benchmark; $CARGOROAD_BENCH_DIR picks the disk to measure.
class BenchFolder {
 public:
  explicit BenchFolder(const std::string& name) {
    const char* root = std::getenv("CARGOROAD_BENCH_DIR");
    std::filesystem::path base =
        root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    // The name must differ between benchmarks, because whatever already stands at this path is
    // deleted on the next line, including what an interrupted run left behind.
    _path = (base / ("cargoroad-bench-" + name)).string();
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
  }
  ~BenchFolder() { std::filesystem::remove_all(_path); }
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

// Keeps one sample per call, because the library's own timing gives only a mean and would hide
// rare slow calls.
class Latencies {
 public:
  void Add(Clock::duration d) {
    _us.push_back(std::chrono::duration<double, std::micro>(d).count());
  }
  // Call this once after the loop: it sorts the samples in place, so their call order is lost.
  // With no samples it sets no counters.
  void Report(benchmark::State& state) {
    if (_us.empty()) return;
    std::sort(_us.begin(), _us.end());
    // An even count takes the upper of the two middle samples: 4 samples give index 2, the third
    // smallest.
    state.counters["median_us"] = _us[_us.size() / 2];
    // 200 samples give index 198, the second largest. Up to 100 samples this is the last index, so
    // p99 equals the maximum.
    state.counters["p99_us"] = _us[std::min(_us.size() - 1, _us.size() * 99 / 100)];
    state.counters["max_us"] = _us.back();
  }

 private:
  std::vector<double> _us;
};

void BM_PreferencesSetInt(benchmark::State& state) {
  engine::Log::SetConsoleOutput(false);
  BenchFolder folder("prefs");
  // Declared after the folder so that it is destroyed first, before the folder is removed.
  engine::Preferences prefs(folder.Path() + "/prefs.sqlite3");
  Latencies latencies;
  int value = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The value grows with each call, so no write repeats the number stored before it.
    bool ok = prefs.SetInt("level", ++value);
    latencies.Add(Clock::now() - start);
    benchmark::DoNotOptimize(ok);
  }
  latencies.Report(state);
}
// Waiting for the disk uses little CPU time, so the wall clock has to decide the iteration count
// and the reported time.
BENCHMARK(BM_PreferencesSetInt)->UseRealTime();

// A write and the wait until the writer thread has it on the disk: what the game thread no
// longer pays.
void BM_PreferencesSetIntFlushed(benchmark::State& state) {
  engine::Log::SetConsoleOutput(false);
  BenchFolder folder("prefs-flushed");
  engine::Preferences prefs(folder.Path() + "/prefs.sqlite3");
  Latencies latencies;
  int value = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    prefs.SetInt("level", ++value);
    bool ok = prefs.Flush();
    latencies.Add(Clock::now() - start);
    benchmark::DoNotOptimize(ok);
  }
  latencies.Report(state);
}
BENCHMARK(BM_PreferencesSetIntFlushed)->UseRealTime();

void BM_PreferencesGetInt(benchmark::State& state) {
  engine::Log::SetConsoleOutput(false);
  BenchFolder folder("prefs-get");
  engine::Preferences prefs(folder.Path() + "/prefs.sqlite3");
  // Stored first so that the reads look up an existing key, not the default of 0.
  prefs.SetInt("level", 3);
  for (auto _ : state) benchmark::DoNotOptimize(prefs.GetInt("level", 0));
}
BENCHMARK(BM_PreferencesGetInt);

// Sending: 0 queues for an endpoint that is down (the sender only retries, far apart), 1 writes
// to the local file (the sender drains the queue while the game thread logs).
void BM_AnalyticsLogEvent(benchmark::State& state) {
  engine::Log::SetConsoleOutput(false);
  // The library can enter this function several times per argument, and each entry starts from an
  // empty folder.
  BenchFolder folder(state.range(0) == 0 ? "analytics-offline" : "analytics-local");
  engine::AnalyticsSettings settings;
  settings.dataDir = folder.Path();
  if (state.range(0) == 0) {
    settings.endpoint = "http://127.0.0.1:9/collect";
    settings.retryBaseSeconds = 600.0;
    settings.retryMaxSeconds = 600.0;
  }
  engine::Analytics analytics(settings);
  Latencies latencies;
  int level = 0;
  for (auto _ : state) {
    ++level;
    auto start = Clock::now();
    // The parameter list is built between the two clock readings, so its cost counts as part of
    // the call.
    bool ok = analytics.LogEvent("level_finish", {{"level", level},
                                                  {"result", "win"},
                                                  {"time_spent", 31.5},
                                                  {"cargo_left", 4},
                                                  {"first_try", true}});
    latencies.Add(Clock::now() - start);
    benchmark::DoNotOptimize(ok);
  }
  latencies.Report(state);
}
BENCHMARK(BM_AnalyticsLogEvent)->Arg(0)->Arg(1)->UseRealTime();

void BM_BinaryDictionarySave(benchmark::State& state) {
  BenchFolder folder("binary");
  engine::BinaryDictionary save;
  for (int i = 0; i < 100; ++i) save.SetInt("level_" + std::to_string(i), i * 7);
  save.SetString("name", "Cargo Road");
  std::string path = folder.Path() + "/save.bin";
  Latencies latencies;
  for (auto _ : state) {
    auto start = Clock::now();
    // Every pass saves to the same path, so from the second pass on the file already exists.
    auto ok = save.Save(path);
    latencies.Add(Clock::now() - start);
    benchmark::DoNotOptimize(ok.Ok());
  }
  latencies.Report(state);
}
BENCHMARK(BM_BinaryDictionarySave)->UseRealTime();

// The game's data file: a change of a value as the game thread sees it.
void BM_LocalStorageSetGold(benchmark::State& state) {
  engine::Log::SetConsoleOutput(false);
  BenchFolder folder("data-file");
  engine::DataFolder::SetOverride(folder.Path());
  game::LocalStorage::ResetForNewRun();
  Latencies latencies;
  int32_t gold = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    game::LocalStorage::SetGold(++gold);
    latencies.Add(Clock::now() - start);
  }
  latencies.Report(state);
  game::LocalStorage::ResetForNewRun();
  engine::DataFolder::SetOverride("");
}
BENCHMARK(BM_LocalStorageSetGold)->UseRealTime();

void BM_BinaryDictionaryDecode(benchmark::State& state) {
  engine::BinaryDictionary save;
  for (int i = 0; i < 100; ++i) save.SetInt("level_" + std::to_string(i), i * 7);
  // Encoded once outside the loop, so the timing covers decoding from memory and freeing the
  // result, without disk access.
  auto bytes = save.Encode();
  for (auto _ : state) {
    auto decoded = engine::BinaryDictionary::Decode(bytes);
    benchmark::DoNotOptimize(decoded.Ok());
  }
}
BENCHMARK(BM_BinaryDictionaryDecode);

}  // namespace

BENCHMARK_MAIN();
