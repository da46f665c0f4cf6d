#!/usr/bin/env python3
"""Headless runs of the game measured as whole processes.

Each run is a fresh `cargoroad --headless` process in a fresh data folder; its CPU time (user and
system, every thread, library loading and start-up included) and its wall time come from wait4,
not from inside the game. Every figure is the median of the runs with the 90th percentile beside
it. With --before BIN the runs of the two binaries alternate, so that both see the same minutes
of the machine (a paired comparison).

Cases (36 game-s each):
  level1-replay   Level1 from the main scene with its recorded winning replay
  long-replay     bench/game/levels/LongRoad.json (some 2,400 objects), written by the level
                  generator into a temporary assets folder as the scene of level 1 (the other
                  assets linked), driven by bench/game/long_road_input.json (the autopilot's
                  input on it, recorded with --autopilot --record); the machine is still on the
                  road at the end, so the whole run is play
  level1-auto, long-auto   the two levels driven by the autopilot (its planner's cost included)
The long level's cost against Level1's is long-replay against level1-replay: the same main scene,
the same path through the game, only the level differs.

Load and play apart: each replay case is also run for 0.1 game-s (start-up, the main scene and the
level loaded, six frames), alternating with the full runs. That run's CPU is "start and load"; the
full run's CPU less it, over the 35.9 game-s between, is the play alone.

Load: --load N starts N busy loops for the time of the measurement (on the game's core when the
game is pinned with --core, else free to run anywhere) and says so in its output.

  bench/game/headless_process.py --game build/cargoroad --levelgen build/levelgen [--core 1]
      [--runs 15] [--load 2] [--before OTHER_CARGOROAD] [--json OUT]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The helpers the benchmark scripts share, in bench/.
sys.dont_write_bytecode = True  # no cache folder beside them
sys.path.insert(0, os.path.join(ROOT, "bench"))
from bench_stats import percentile  # noqa: E402

SECONDS = 36.0
# Long enough for the main scene and then the level to load (the level comes a frame later).
SHORT_SECONDS = 0.1


# The cases whose load and play are also measured apart.
SPLIT_CASES = ("level1-replay", "long-replay")


def run_once(game, args, core, env, seconds=SECONDS):
    data = tempfile.mkdtemp(prefix="cargoroad-bench-")
    try:
        command = [game, "--headless", "--scene", "Main", "--seconds", str(seconds),
                   "--data-dir", data] + args
        if core is not None:
            command = ["taskset", "-c", str(core)] + command
        start = time.monotonic()
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} exited with {proc.returncode}")
        # taskset execs the game, so the child's usage is the game's.
        return {"cpu_s": usage.ru_utime + usage.ru_stime, "wall_s": wall}
    finally:
        shutil.rmtree(data, ignore_errors=True)


def ended_states(trace):
    """The states other than playing that a run's trace shows (a level won or lost)."""
    states = []
    with open(trace) as f:
        for line in f:
            event = json.loads(line)
            if event.get("kind") == "state" and event.get("state") != "playing":
                states.append(event.get("state"))
    return states


def start_load(count, core):
    loops = []
    for _ in range(count):
        command = [sys.executable, "-c", "while True: pass"]
        if core is not None:
            command = ["taskset", "-c", str(core)] + command
        loops.append(subprocess.Popen(command))
    return loops


def summary(samples):
    cpu = [s["cpu_s"] for s in samples]
    wall = [s["wall_s"] for s in samples]
    per_cpu = [SECONDS / c for c in cpu]
    return {
        "runs": len(samples),
        "game_s_per_cpu_s_median": percentile(per_cpu, 0.5),
        # The slow tail: the 90th percentile of the time, i.e. the 10th of the rate.
        "game_s_per_cpu_s_p90": percentile(per_cpu, 0.1),
        "cpu_ms_per_game_s_median": percentile(cpu, 0.5) * 1000.0 / SECONDS,
        "cpu_ms_per_game_s_p90": percentile(cpu, 0.9) * 1000.0 / SECONDS,
        "wall_s_median": percentile(wall, 0.5),
        "wall_s_p90": percentile(wall, 0.9),
        "cpu_s_median": percentile(cpu, 0.5),
        "cpu_s_p90": percentile(cpu, 0.9),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--game", default=os.path.join(ROOT, "build", "cargoroad"))
    parser.add_argument("--levelgen", default=os.path.join(ROOT, "build", "levelgen"))
    parser.add_argument("--before", help="a second cargoroad, run alternately with --game")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--core", type=int, help="pin the game (and the load) to this core")
    parser.add_argument("--load", type=int, default=0, help="busy loops running meanwhile")
    parser.add_argument("--cases", default="level1-replay,long-replay")
    parser.add_argument("--json", help="write the figures here as JSON")
    options = parser.parse_args()

    levels = tempfile.mkdtemp(prefix="cargoroad-bench-levels-")
    subprocess.run([options.levelgen, "write", "--levels",
                    os.path.join(ROOT, "bench", "game", "levels"), "--scenes", levels],
                   check=True, stdout=subprocess.DEVNULL)
    # The game's assets with the long level as the scene of level 1.
    assets = os.path.join(ROOT, "assets")
    long_assets = os.path.join(levels, "assets")
    os.makedirs(os.path.join(long_assets, "scenes"))
    for name in os.listdir(assets):
        if name != "scenes":
            os.symlink(os.path.join(assets, name), os.path.join(long_assets, name))
    for name in os.listdir(os.path.join(assets, "scenes")):
        if name != "Level1.json":
            os.symlink(os.path.join(assets, "scenes", name),
                       os.path.join(long_assets, "scenes", name))
    shutil.copy(os.path.join(levels, "LongRoad.json"),
                os.path.join(long_assets, "scenes", "Level1.json"))
    level1_input = os.path.join(ROOT, "tests", "game", "flow", "replays", "level1_win.json")
    long_input = os.path.join(ROOT, "bench", "game", "long_road_input.json")
    cases = {
        "level1-replay": ["--assets", assets, "--level", "1", "--input", level1_input],
        "long-replay": ["--assets", long_assets, "--level", "1", "--input", long_input],
        "level1-auto": ["--assets", assets, "--level", "1", "--autopilot"],
        "long-auto": ["--assets", long_assets, "--level", "1", "--autopilot"],
    }
    wanted = [c for c in options.cases.split(",") if c]
    env = dict(os.environ, ALSOFT_DRIVERS="null")
    binaries = [("after", options.game)] + ([("before", options.before)] if options.before else [])
    loops = start_load(options.load, options.core)
    try:
        results = {}
        for case in wanted:
            samples = {tag: [] for tag, _ in binaries}
            for game_tag, game in binaries:  # one warm-up each: page cache, not measured
                trace = os.path.join(levels, f"{case}-{game_tag}.jsonl")
                run_once(game, cases[case] + ["--trace", trace], options.core, env)
                if case == "long-replay":
                    ended = ended_states(trace)
                    if ended:
                        print(f"warning: {game_tag}'s long replay ended the level ({ended}); the "
                              "recorded input no longer drives this level", file=sys.stderr)
            short = {tag: [] for tag, _ in binaries}
            for i in range(options.runs):
                order = binaries if i % 2 == 0 else list(reversed(binaries))
                for tag, game in order:
                    samples[tag].append(run_once(game, cases[case], options.core, env))
                    if case in SPLIT_CASES:
                        short[tag].append(run_once(game, cases[case], options.core, env,
                                                   SHORT_SECONDS))
            results[case] = {tag: summary(s) for tag, s in samples.items()}
            if case in SPLIT_CASES:
                for tag, s in short.items():
                    load_cpu = percentile([x["cpu_s"] for x in s], 0.5)
                    play_cpu = results[case][tag]["cpu_s_median"] - load_cpu
                    results[case][tag]["load_cpu_ms_median"] = load_cpu * 1000.0
                    results[case][tag]["load_wall_ms_median"] = percentile(
                        [x["wall_s"] for x in s], 0.5) * 1000.0
                    results[case][tag]["play_game_s_per_cpu_s"] = (
                        (SECONDS - SHORT_SECONDS) / play_cpu if play_cpu > 0 else float("nan"))
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
        shutil.rmtree(levels, ignore_errors=True)

    where = f"pinned to core {options.core}" if options.core is not None else "not pinned"
    load = (f"{options.load} busy loop(s) running meanwhile, {where}" if options.load
            else "no added load")
    print(f"# headless whole processes: {options.runs} runs a case, game {where}; {load}; "
          f"load average at the end {os.getloadavg()[0]:.1f}")
    print("| case | binary | game-s per CPU-s, median (p90) | CPU ms per game-s, median (p90) "
          "| wall s, median (p90) |")
    print("|---|---|---|---|---|")
    for case, by_tag in results.items():
        for tag, f in by_tag.items():
            print(f"| {case} | {tag} | {f['game_s_per_cpu_s_median']:.0f} "
                  f"({f['game_s_per_cpu_s_p90']:.0f}) | {f['cpu_ms_per_game_s_median']:.2f} "
                  f"({f['cpu_ms_per_game_s_p90']:.2f}) | {f['wall_s_median']:.3f} "
                  f"({f['wall_s_p90']:.3f}) |")
    split = [(case, tag, f) for case, by_tag in results.items() for tag, f in by_tag.items()
             if "load_cpu_ms_median" in f]
    if split:
        print(f"| case | binary | start and load ({SHORT_SECONDS} game-s run), CPU ms | same, wall ms "
              "| play alone, game-s per CPU-s |")
        print("|---|---|---|---|---|")
        for case, tag, f in split:
            print(f"| {case} | {tag} | {f['load_cpu_ms_median']:.1f} | "
                  f"{f['load_wall_ms_median']:.1f} | {f['play_game_s_per_cpu_s']:.0f} |")
    ratios = {}
    if "long-replay" in results and "level1-replay" in results:
        for tag in results["long-replay"]:
            ratios[tag] = (results["long-replay"][tag]["cpu_ms_per_game_s_median"] /
                           results["level1-replay"][tag]["cpu_ms_per_game_s_median"])
            print(f"long level vs Level1 ({tag}): {ratios[tag]:.2f}x CPU per game-second")
            long_f, level1_f = results["long-replay"][tag], results["level1-replay"][tag]
            if "load_cpu_ms_median" in long_f and "load_cpu_ms_median" in level1_f:
                print(f"  of which loading the long level ({tag}): "
                      f"{long_f['load_cpu_ms_median'] - level1_f['load_cpu_ms_median']:.1f} CPU ms "
                      "more than Level1; play alone: "
                      f"{level1_f['play_game_s_per_cpu_s'] / long_f['play_game_s_per_cpu_s']:.2f}x")
    results["ratios"] = ratios
    if options.json:
        with open(options.json, "w") as f:
            json.dump({"load": load, "results": results}, f, indent=1)


if __name__ == "__main__":
    main()
