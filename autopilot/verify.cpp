/*
 * Plays each chosen level in a child process of the game and turns the result files into a table,
 * an optional JSON report and an exit code. RunVerify settles the folders and level names, then
 * sends batches through one launcher that limits how many children run at a time. Results come
 * back as files in a temporary folder, named by the level's index, and become rows that carry JSON
 * text. The optional tolerance pass replays inputs recorded by the first batch, so it has to run
 * after that batch and before the folder is deleted.
 */
#include "autopilot/verify.h"

#include "engine/data/json_file.h"
#include "engine/data/scene_files.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

// POSIX leaves the declaration of environ to the program; the children are started with it and so
// inherit this process's environment.
extern char** environ;

namespace autopilot {

namespace fs = std::filesystem;

namespace {

// With the error_code overload a path that cannot be examined counts as no file instead of
// throwing.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Looks in the level folder first, in its scenes subfolder or directly inside, and then in the
// assets folder, so a name absent from the level folder still counts if the assets have it.
bool HasLevelFile(const std::string& name, const std::string& assetsDir,
                  const std::string& levelDir) {
  if (!levelDir.empty() && (IsFile(fs::path(levelDir) / "scenes" / (name + ".json")) ||
                            IsFile(fs::path(levelDir) / (name + ".json")))) {
    return true;
  }
  return IsFile(fs::path(assetsDir) / "scenes" / (name + ".json"));
}

// The scene names of the level selector's groups in the main scene, in order.
std::vector<std::string> GroupLevels(const std::string& assetsDir) {
  std::vector<std::string> names;
  auto text = engine::data::ReadTextFile((fs::path(assetsDir) / "scenes" / "Main.json").string());
  if (!text) return names;
  // Parsing runs with exceptions off: broken JSON comes back as a discarded value and leads to an
  // empty list.
  nlohmann::json root = nlohmann::json::parse(text.Value(), nullptr, false);
  if (root.is_discarded()) return names;
  // Walks every object and child for LevelSystem components.
  std::vector<const nlohmann::json*> stack;
  if (root.contains("objects") && root["objects"].is_array()) {
    for (const auto& object : root["objects"]) stack.push_back(&object);
  }
  while (!stack.empty()) {
    const nlohmann::json& object = *stack.back();
    stack.pop_back();
    if (!object.is_object()) continue;
    if (object.contains("children") && object["children"].is_array()) {
      // Children are pushed back to front, so siblings come off the stack in file order.
      for (auto it = object["children"].rbegin(); it != object["children"].rend(); ++it) {
        stack.push_back(&*it);
      }
    }
    if (!object.contains("components") || !object["components"].is_array()) continue;
    for (const auto& component : object["components"]) {
      if (!component.is_object() || component.value("type", "") != "LevelSystem") continue;
      if (!component.contains("groups") || !component["groups"].is_array()) continue;
      for (const auto& group : component["groups"]) {
        if (!group.is_object() || !group.contains("levels") || !group["levels"].is_array())
          continue;
        for (const auto& level : group["levels"]) {
          if (level.is_object() && level.contains("level") && level["level"].is_string()) {
            names.push_back(level["level"].get<std::string>());
          }
        }
      }
    }
  }
  return names;
}

// A scene file that holds a road-laying machine is a level.
bool IsLevelFile(const fs::path& path) {
  auto text = engine::data::ReadTextFile(path.string());
  if (!text) return false;
  return text.Value().find("RoadCreatorMover") != std::string::npos ||
         text.Value().find("\"Machine\"") != std::string::npos;
}

// Counts the processors this process may run on, not those the machine has. The environment
// variable replaces that count, and the result is held between 1 and 4: a value of 16 gives 4, and
// text that is no number reads as 0 and gives 1.
int CoresToUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (const char* jobs = std::getenv("CARGOROAD_VERIFY_JOBS"); jobs && *jobs) {
    cores = std::atoi(jobs);
  }
  return std::clamp(cores, 1, 4);
}

// Null and other values that are not numbers become a dash, which lets the table print unmeasured
// fields without a special case.
std::string Number(const nlohmann::json& value, const char* format) {
  if (!value.is_number()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, value.get<double>());
  return text;
}

// All the digits of a double, so that the run's frames are exactly those of this one.
std::string ExactNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A negative clearance means there is no value and becomes null; others are rounded to three
// decimals, 1.23456 to 1.235.
nlohmann::json Clearance(float value) {
  if (value < 0.0f) return nullptr;
  return std::round(static_cast<double>(value) * 1000.0) / 1000.0;
}

// The steps of the time shift, and the largest shift tried each way.
constexpr double kShiftStep = 0.1;
// Fifteen steps of 0.1 reach 1.5 seconds each way.
constexpr int kShiftSteps = 15;

// The recorded input with every event after the press moved by shift seconds (never before the
// press): the same steering, given that much earlier or later.
bool WriteShifted(const fs::path& from, const fs::path& to, double shift) {
  auto text = engine::data::ReadTextFile(from.string());
  if (!text) return false;
  nlohmann::ordered_json events = nlohmann::ordered_json::parse(text.Value(), nullptr, false);
  if (!events.is_array() || events.empty()) return false;
  // The first event is taken as the press and keeps its time, as the loop starts at index 1.
  const double press = events[0].value("t", 0.0);
  for (size_t i = 1; i < events.size(); ++i) {
    const double t = events[i].value("t", 0.0) + shift;
    // With the press at 0.5 and a shift of -0.3, an event at 0.7 would land at 0.4 and is held at
    // 0.5, while one at 1.0 moves to 0.7. One shift and one floor for all events keep their order.
    events[i]["t"] = std::round(std::max(press, t) * 1e6) / 1e6;
  }
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << events.dump() << "\n";
  // Flushing first brings out write errors, so a failed open or a full disk both return false.
  return static_cast<bool>(out.flush());
}

using RunBatch = std::function<std::vector<bool>(std::vector<std::vector<std::string>>)>;
using LevelArgs = std::function<std::vector<std::string>(const std::string&, const fs::path&,
                                                         const std::string&)>;

// For every won level: how much earlier and how much later its winning input may come and
// still win, found by playing it again shifted by one more step each round until it loses (or
// the largest shift). Adds "time_early", "time_late", "time_tolerance" and "difficulty".
void MeasureTolerance(std::vector<VerifyRow>& rows, const fs::path& work, const RunBatch& runBatch,
                      const LevelArgs& levelArgs) {
  // One direction of shift for one won level. It stays open until its first loss, and reached is
  // the last step that still won, with 0 meaning that not even one step did.
  struct Side {
    size_t row;
    double sign;
    int reached = 0;
    bool open = true;
  };
  std::vector<Side> sides;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The row index doubles as the file name of the recording, so rows must keep the order in
    // which the levels were played. Lost levels and those without a recording get no tolerance
    // fields.
    if (!rows[i].won || !IsFile(work / (std::to_string(i) + ".input.json"))) continue;
    // Sides are added in pairs, early before late; the loop that writes the results relies on
    // this.
    sides.push_back({i, -1.0});
    sides.push_back({i, 1.0});
  }
  for (int step = 1; step <= kShiftSteps; ++step) {
    std::vector<std::vector<std::string>> runs;
    // Maps each run of this round back to its side, since closed sides drop out and the two
    // indexes drift apart.
    std::vector<size_t> which;
    for (size_t s = 0; s < sides.size(); ++s) {
      Side& side = sides[s];
      if (!side.open) continue;
      // The tag holds row, direction and step, such as 3-early-2, so that no two replays share an
      // input, a result or a data folder.
      const std::string tag =
          std::to_string(side.row) + (side.sign < 0 ? "-early-" : "-late-") + std::to_string(step);
      const fs::path input = work / (tag + ".input.json");
      if (!WriteShifted(work / (std::to_string(side.row) + ".input.json"), input,
                        side.sign * kShiftStep * step)) {
        side.open = false;
        continue;
      }
      runs.push_back(levelArgs(rows[side.row].scene, work / tag, input.string()));
      which.push_back(s);
    }
    // Every side has lost or could not be written, so larger shifts have nothing left to test.
    if (runs.empty()) break;
    const std::vector<bool> won = runBatch(std::move(runs));
    for (size_t r = 0; r < which.size(); ++r) {
      Side& side = sides[which[r]];
      // A missing answer counts as a loss. Since the first loss closes the side, reached measures
      // an unbroken series of wins from the recorded timing outwards.
      if (r < won.size() && won[r]) {
        side.reached = step;
      } else {
        side.open = false;
      }
    }
  }
  for (size_t s = 0; s + 1 < sides.size(); s += 2) {
    VerifyRow& row = rows[sides[s].row];
    // The row's JSON text is parsed, extended and written back, so the new fields follow the ones
    // it already had.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(row.json);
    const double early = sides[s].reached * kShiftStep;
    const double late = sides[s + 1].reached * kShiftStep;
    // The tighter side decides: 0.4 early and 0.7 late give a tolerance of 0.4.
    const double tolerance = std::min(early, late);
    j["time_early"] = std::round(early * 100.0) / 100.0;
    j["time_late"] = std::round(late * 100.0) / 100.0;
    j["time_tolerance"] = std::round(tolerance * 100.0) / 100.0;
    // The added step keeps the division finite. A tolerance of 0.4 gives 1 / 0.5 = 2, and no
    // tolerance at all gives the highest value, 10.
    j["difficulty"] = std::round(100.0 / (tolerance + kShiftStep)) / 100.0;
    row.json = j.dump();
  }
}

}  // namespace

// Writes the report of one run as a JSON object whose keys keep the order of insertion. Quantities
// that have no meaning for the run are null rather than zero: the time of a run that was not won,
// the diamond share of a level without diamonds, and the steering of a machine that hardly moved.
std::string ReportRowJson(const AutopilotReport& report) {
  nlohmann::ordered_json row;
  row["scene"] = report.scene;
  row["won"] = report.won;
  row["time"] = report.won ? nlohmann::ordered_json(std::round(report.time * 100.0) / 100.0)
                           : nlohmann::ordered_json(nullptr);
  row["cargo_loaded"] = report.cargoLoaded;
  row["cargo_delivered"] = report.cargoDelivered;
  row["diamonds_placed"] = report.diamondsPlaced;
  row["diamonds_picked"] = report.diamondsPicked;
  // Rounded to two decimals: 7 of 9 is 77.8 percent, which becomes 78 and then 0.78. The test for
  // zero placed guards the division.
  row["diamond_share"] =
      report.diamondsPlaced > 0
          ? nlohmann::ordered_json(
                std::round(100.0 * report.diamondsPicked / report.diamondsPlaced) / 100.0)
          : nlohmann::ordered_json(nullptr);
  row["min_obstacle_clearance"] = Clearance(report.minObstacleClearance);
  row["min_edge_clearance"] = Clearance(report.minEdgeClearance);
  row["cruise"] = std::round(static_cast<double>(report.cruise) * 100.0) / 100.0;
  // The amount turned per unit driven; at one unit or less the divisor is too small for a useful
  // ratio.
  row["steering"] =
      report.driven > 1.0f
          ? nlohmann::ordered_json(
                std::round(static_cast<double>(report.turned / report.driven) * 100.0) / 100.0)
          : nlohmann::ordered_json(nullptr);
  return row.dump();
}

// With a level folder only the level scenes found in it are listed. Without one, the nine fixed
// names come first and then those of the selector's groups; names that have no file go to missing
// instead.
std::vector<std::string> LevelsToVerify(const std::string& assetsDir, const std::string& levelDir,
                                        std::vector<std::string>& missing) {
  std::vector<std::string> levels;
  std::set<std::string> seen;
  auto add = [&](const std::string& name) {
    // The first appearance of a name decides its place, and repeats are dropped from both lists.
    // Level3 in a group is therefore not played a second time.
    if (!seen.insert(name).second) return;
    if (HasLevelFile(name, assetsDir, levelDir)) {
      levels.push_back(name);
    } else {
      missing.push_back(name);
    }
  };
  if (!levelDir.empty()) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::path& dir : {fs::path(levelDir) / "scenes", fs::path(levelDir)}) {
      if (!fs::is_directory(dir, error)) continue;
      for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".json" && IsLevelFile(entry.path())) {
          files.push_back(entry.path());
        }
      }
    }
    // Directory iteration has no set order; sorting by path makes the rows come out alike from run
    // to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) add(file.stem().string());
    return levels;
  }
  for (int i = 1; i <= 9; ++i) add("Level" + std::to_string(i));
  for (const std::string& name : GroupLevels(assetsDir)) add(name);
  return levels;
}

// Returns 0 when every level was won, 1 when one was not or when a folder or the report could not
// be written, and 2 when --only is unusable. A fixed level without a scene file does not spoil the
// result, but a missing group level does, and so does an empty list.
int RunVerify(const AutopilotOptions& options, const VerifySettings& run,
              const std::string& executable, const std::string& assetsOption) {
  const auto started = std::chrono::steady_clock::now();
  // A folder with a project and a main scene is a whole assets folder; any other is a folder of
  // level scenes played inside the game's own main scene.
  std::string assetsDir = run.assetsDir;
  std::string levelDir;
  if (!assetsOption.empty()) {
    const bool whole = IsFile(fs::path(assetsOption) / "project.json") &&
                       IsFile(fs::path(assetsOption) / "scenes" / "Main.json");
    if (whole) {
      assetsDir = assetsOption;
    } else {
      levelDir = assetsOption;
      // A plain level folder lacks the main scene, so the assets are looked up from the executable
      // instead of taken from the settings.
      assetsDir = engine::data::FindAssetsDir(executable);
    }
  }
  std::vector<std::string> levels;
  std::vector<std::string> missing;
  if (!options.only.empty()) {
    std::stringstream list(options.only);
    std::string name;
    while (std::getline(list, name, ',')) {
      // Empty parts, as in A,,B, are skipped, and a repeated name is kept once.
      if (name.empty()) continue;
      // Checked before the name is used to build file paths for scenes and maps.
      if (!engine::data::SceneFiles::IsPlainName(name)) {
        std::fprintf(stderr, "error: --only wants scene names, got '%s'\n", name.c_str());
        return 2;
      }
      if (!HasLevelFile(name, assetsDir, levelDir)) {
        std::fprintf(stderr, "error: no level scene '%s' in %s\n", name.c_str(),
                     (levelDir.empty() ? assetsDir : levelDir + " or " + assetsDir).c_str());
        return 2;
      }
      if (std::find(levels.begin(), levels.end(), name) == levels.end()) levels.push_back(name);
    }
    if (levels.empty()) {
      std::fprintf(stderr, "error: --only names no level\n");
      return 2;
    }
  } else {
    levels = LevelsToVerify(assetsDir, levelDir, missing);
  }
  if (!options.maps.empty()) {
    std::error_code error;
    fs::create_directories(options.maps, error);
    if (error) {
      std::fprintf(stderr, "error: cannot make the maps folder %s\n", options.maps.c_str());
      return 1;
    }
  }
  std::string tmpBase = (fs::temp_directory_path() / "cargoroad-verify-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> tmpName(tmpBase.begin(), tmpBase.end());
  tmpName.push_back('\0');
  char* made = mkdtemp(tmpName.data());
  if (made == nullptr) {
    std::fprintf(stderr, "error: cannot make a temporary folder for the runs\n");
    return 1;
  }
  const fs::path work(made);

  // Runs of the game, a few at a time: each is its arguments, its log and its exit status.
  struct Job {
    std::vector<std::string> args;
    std::string log;
    // Stays -1 when the game could not be started; status then says nothing.
    pid_t pid = -1;
    // The raw value from waitpid, to be read with the W macros.
    int status = 0;
  };
  const int cores = CoresToUse();
  // Runs a whole batch, at most cores children at once, and returns with each job's pid and status
  // filled in. Both the first pass and the shifted replays go through it.
  auto runAll = [&](std::vector<Job>& batch) {
    size_t next = 0;
    int running = 0;
    std::map<pid_t, size_t> byPid;
    auto launch = [&](size_t i) {
      Job& job = batch[i];
      std::vector<char*> argv;
      // argv points into the strings of job.args, so they must not change before the spawn call
      // returns.
      for (std::string& arg : job.args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // The log is opened as standard output first, and then standard error is made a copy of it;
      // the actions run in the order added, so both streams end up in one file.
      posix_spawn_file_actions_addopen(&actions, 1, job.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      pid_t pid = -1;
      if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
      }
      posix_spawn_file_actions_destroy(&actions);
      job.pid = pid;
      // A failed start takes no slot, so the loop does not wait for a child that does not exist.
      if (pid > 0) {
        byPid[pid] = i;
        ++running;
      }
    };
    while (next < batch.size() || running > 0) {
      while (running < cores && next < batch.size()) launch(next++);
      // Nothing is running although the slots were just filled, so the remaining starts all failed
      // and the batch is used up; the outer condition then ends the loop.
      if (running == 0) continue;
      int status = 0;
      // Waits for whichever child ends first, so a long level does not hold back a free slot.
      pid_t done = waitpid(-1, &status, 0);
      if (done <= 0) break;
      auto it = byPid.find(done);
      // A child that this batch did not start is passed over without freeing a slot.
      if (it == byPid.end()) continue;
      batch[it->second].status = status;
      // The system may give the same pid to a later child, so the finished one has to leave the
      // map.
      byPid.erase(it);
      --running;
    }
  };
  // The arguments of a headless run of one level; the autopilot plays unless input is given.
  auto levelArgs = [&](const std::string& scene, const fs::path& base, const std::string& input) {
    std::vector<std::string> args = {executable,
                                     "--headless",
                                     "--scene",
                                     "Main",
                                     "--level-scene",
                                     scene,
                                     "--assets",
                                     assetsDir,
                                     "--data-dir",
                                     (base.string() + "-data"),
                                     "--seconds",
                                     "1200",
                                     "--dt",
                                     ExactNumber(run.dt),
                                     "--seed",
                                     std::to_string(run.seed),
                                     "--verify-result",
                                     base.string() + ".json",
                                     "--end-with-level",
                                     "--no-save"};
    if (input.empty()) {
      args.push_back("--autopilot");
    } else {
      args.push_back("--input");
      args.push_back(input);
    }
    if (!levelDir.empty()) {
      args.push_back("--level-dir");
      args.push_back(levelDir);
    }
    return args;
  };

  // One run of the game per level.
  std::vector<Job> jobs(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) {
    const fs::path base = work / std::to_string(i);
    jobs[i].args = levelArgs(levels[i], base, "");
    if (options.tolerance) {
      // MeasureTolerance looks for the recording under exactly this name, the row's index followed
      // by .input.json.
      jobs[i].args.push_back("--record");
      jobs[i].args.push_back(base.string() + ".input.json");
    }
    if (!options.maps.empty()) {
      jobs[i].args.push_back("--map");
      jobs[i].args.push_back((fs::path(options.maps) / (levels[i] + ".png")).string());
    }
    jobs[i].log = base.string() + ".log";
  }
  runAll(jobs);

  std::vector<VerifyRow> rows;
  // Starts as false for an empty list, so verifying nothing does not pass.
  bool allWon = !levels.empty();
  for (size_t i = 0; i < jobs.size(); ++i) {
    VerifyRow row;
    row.scene = levels[i];
    const fs::path base = work / std::to_string(i);
    auto text = engine::data::ReadTextFile(base.string() + ".json");
    // A missing file gives null and broken JSON a discarded value; neither is an object, so the
    // one test below covers both.
    nlohmann::ordered_json parsed =
        text ? nlohmann::ordered_json::parse(text.Value(), nullptr, false)
             : nlohmann::ordered_json(nullptr);
    // Tested first, because the status of a job that never started is only its initial zero.
    if (jobs[i].pid <= 0) {
      row.problem = "could not start the game";
    } else if (!parsed.is_object()) {
      row.problem = WIFSIGNALED(jobs[i].status)
                        ? "the run died of signal " + std::to_string(WTERMSIG(jobs[i].status))
                        : "the run wrote no result (exit " +
                              std::to_string(WEXITSTATUS(jobs[i].status)) + ")";
    } else {
      row.won = parsed.value("won", false);
      row.json = parsed.dump();
    }
    if (!row.problem.empty()) {
      // The end of the run's log says why.
      auto log = engine::data::ReadTextFile(base.string() + ".log");
      if (log) {
        // Keeps the last 600 bytes: a log of 1000 is cut from 400 on, a shorter one is kept whole.
        std::string tail =
            log.Value().substr(log.Value().size() > 600 ? log.Value().size() - 600 : 0);
        std::fprintf(stderr, "%s: %s; the run's log ends:\n%s\n", row.scene.c_str(),
                     row.problem.c_str(), tail.c_str());
      }
      // A failed run gets the same keys as a finished one plus error, so the table, the totals and
      // the report can treat the rows alike.
      nlohmann::ordered_json failed;
      failed["scene"] = row.scene;
      failed["won"] = false;
      failed["time"] = nullptr;
      failed["cargo_loaded"] = 0;
      failed["cargo_delivered"] = 0;
      failed["diamonds_placed"] = 0;
      failed["diamonds_picked"] = 0;
      failed["diamond_share"] = nullptr;
      failed["min_obstacle_clearance"] = nullptr;
      failed["min_edge_clearance"] = nullptr;
      failed["cruise"] = nullptr;
      failed["steering"] = nullptr;
      failed["error"] = row.problem;
      row.json = failed.dump();
    }
    allWon = allWon && row.won;
    rows.push_back(row);
  }
  if (options.tolerance) {
    // The callback gives one flag per run, in the order received; a run without a readable result
    // stays false. That order matters, because the caller matches flags to sides by index.
    MeasureTolerance(
        rows, work,
        [&](std::vector<std::vector<std::string>> runs) {
          std::vector<Job> batch(runs.size());
          std::vector<bool> won(runs.size(), false);
          for (size_t i = 0; i < runs.size(); ++i) {
            batch[i].args = std::move(runs[i]);
            // Log names repeat from round to round, and each round overwrites the last one's logs.
            batch[i].log = (work / ("shift-" + std::to_string(i) + ".log")).string();
          }
          runAll(batch);
          for (size_t i = 0; i < batch.size(); ++i) {
            // The result file is the argument after --verify-result.
            const auto& args = batch[i].args;
            auto at = std::find(args.begin(), args.end(), "--verify-result");
            if (at == args.end() || at + 1 == args.end()) continue;
            auto text = engine::data::ReadTextFile(*(at + 1));
            if (!text) continue;
            auto parsed = nlohmann::json::parse(text.Value(), nullptr, false);
            won[i] = parsed.is_object() && parsed.value("won", false);
          }
          return won;
        },
        levelArgs);
  }
  // All results are in the rows by now. A folder that cannot be removed does not change the
  // outcome.
  std::error_code ignored;
  fs::remove_all(work, ignored);

  std::printf("%-24s %-6s %8s %9s %9s %10s %8s %12s %10s\n", "scene", "result", "time s", "cargo",
              "diamonds", "obstacle", "edge", "shift s", "difficulty");
  nlohmann::ordered_json report = nlohmann::ordered_json::array();
  for (const VerifyRow& row : rows) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(row.json);
    report.push_back(j);
    std::string cargo = std::to_string(j.value("cargo_delivered", 0)) + "/" +
                        std::to_string(j.value("cargo_loaded", 0));
    std::string diamonds = std::to_string(j.value("diamonds_picked", 0)) + "/" +
                           std::to_string(j.value("diamonds_placed", 0));
    // The two times are present only for levels whose tolerance was measured; 0.4 and 0.7 print as
    // -0.4/+0.7.
    const std::string shift = j.contains("time_early") ? "-" + Number(j["time_early"], "%.1f") +
                                                             "/+" + Number(j["time_late"], "%.1f")
                                                       : "-";
    // A row that is not won counts as lost if the run gave a result and as error if it has a
    // problem text. The default null for difficulty prints as a dash.
    std::printf("%-24s %-6s %8s %9s %9s %10s %8s %12s %10s\n", row.scene.c_str(),
                row.won ? "won" : (row.problem.empty() ? "lost" : "error"),
                Number(j["time"], "%.2f").c_str(), cargo.c_str(), diamonds.c_str(),
                Number(j["min_obstacle_clearance"], "%.2f").c_str(),
                Number(j["min_edge_clearance"], "%.2f").c_str(), shift.c_str(),
                Number(j.value("difficulty", nlohmann::ordered_json()), "%.2f").c_str());
  }
  for (const std::string& name : missing) {
    // A fixed level without a file is one the game does not have yet (it falls back to Level1);
    // a name in the selector's groups without a file is one it would fail to load.
    const bool fixed =
        name.size() == 6 && name.rfind("Level", 0) == 0 && name[5] >= '1' && name[5] <= '9';
    if (fixed) {
      std::printf("%-24s no scene file: not verified\n", name.c_str());
    } else {
      std::printf("%-24s named in the level selector's groups, but no scene file has it\n",
                  name.c_str());
      allWon = false;
    }
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  int won = 0;
  int placed = 0;
  int picked = 0;
  // Totals are summed from the rows' JSON; failed runs add zero diamonds to both sides.
  for (const VerifyRow& row : rows) {
    won += row.won ? 1 : 0;
    const auto j = nlohmann::ordered_json::parse(row.json);
    placed += j.value("diamonds_placed", 0);
    picked += j.value("diamonds_picked", 0);
  }
  std::printf("Verified %zu levels: %d won, %zu not, in %.2f s of wall time, %d runs at a time.\n",
              rows.size(), won, rows.size() - static_cast<size_t>(won), wall, cores);
  std::printf("Diamonds taken: %d of %d (%.0f%%).\n", picked, placed,
              placed > 0 ? 100.0 * picked / placed : 0.0);
  if (!options.report.empty()) {
    std::ofstream out(options.report, std::ios::binary | std::ios::trunc);
    out << report.dump(1) << "\n";
    // Flushing before the test brings write errors to light; a report that cannot be written gives
    // 1 even when every level was won.
    if (!out.flush()) {
      std::fprintf(stderr, "error: cannot write the report %s\n", options.report.c_str());
      return 1;
    }
  }
  return allWon ? 0 : 1;
}

}  // namespace autopilot
