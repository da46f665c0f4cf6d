#!/usr/bin/env python3
"""The cargo run in the game's engine and in Godot 3, run in pairs; prints one table.

Each case runs both engines as fresh processes, alternating which goes first, pinned to one
core; quiet, then with one busy loop pinned to the same core. Two figures per engine and run:

  inside   the CPU time of the thread that steps the world, over the measured steps, as the
           process reports it (build/bench/cargo_run: CLOCK_THREAD_CPUTIME_ID around the steps;
           Godot's script: the main thread's run time from the kernel, around the same steps,
           which there include Godot's frame loop: some 5 us a frame with an empty scene)
  process  the whole process's CPU time (user and system, every thread) from wait4, for a run of
           the measured steps minus a run of one step: start-up, building the scene, the
           settling steps and the exit cancel out

The ratio is ours over Godot's, per pair of runs (the two runs of one repetition), with its
median and 90th percentile. The balls of this scene are thrown out of the trunk now and then
where it turns; which ones and when depends on the smallest difference, so repetition k starts
both engines' balls moved by the same sub-millimetre offsets of seed k (k = 0: the benchmark's
own grid), and the tables give the balls kept in the trunk (the mean of the counts every 300
steps, median over the repetitions) beside the figures. Before the timed runs, one probe run per case and engine counts what
the run did, for the equivalence of the two: balls still in the trunk every 300 steps, balls in
contact by their places, trigger entries.

Cases: the cargo balls over a level of 900 pieces (13, 50, 100, 200 balls), and the Level1-like
run: 13 balls over Level1's 88 pieces for 36 game-seconds (1,800 steps), whose whole-process
figure is also given with the start-up included.

  bench/godot/pair.py --ours build/bench/cargo_run [--godot godot3] [--core 3] [--reps 7]
      [--counts 13,50,100,200] [--quick] [--json OUT]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The helpers the benchmark scripts share, in bench/.
sys.dont_write_bytecode = True  # no cache folder beside them
sys.path.insert(0, os.path.dirname(HERE))
from bench_stats import percentile  # noqa: E402

PROJECT = os.path.join(HERE, "cargo")
STEPS = 1800
LEVEL = 900
LEVEL1_PIECES = 88
GOAL_CARGO = 0.35
GOAL_LEVEL1 = 0.25


class Display:
    """One Xvfb for every Godot run (Godot 3 on Linux needs an X display even without drawing)."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def command_for(engine, options, args):
    if engine == "ours":
        command = [options.ours] + args
    else:
        command = [options.godot, "--path", PROJECT, "-s", "cargo.gd", "--fixed-fps", "50",
                   "--disable-render-loop", "--audio-driver", "Dummy", "--"] + args
    return ["taskset", "-c", str(options.core)] + command


def run_once(engine, options, env, args):
    """One process: its JSON line, and its CPU seconds (user and system, every thread) and wall
    seconds, from wait4 on the engine itself (taskset execs it)."""
    command = command_for(engine, options, args)
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=err, env=env,
                                cwd=PROJECT)
        out = proc.stdout.read()
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        errors = err.read().decode(errors="replace")[-2000:]
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited with {proc.returncode}:\n{errors}")
    lines = [l for l in out.decode(errors="replace").splitlines() if l.startswith("{")]
    if not lines:
        raise RuntimeError(f"{' '.join(command)} printed no figures:\n{errors}")
    return json.loads(lines[-1]), usage.ru_utime + usage.ru_stime, wall


def start_load(core):
    return subprocess.Popen(["taskset", "-c", str(core), sys.executable, "-c",
                             "while True: pass"])


def case_args(case, rep=0):
    return [f"balls={case['balls']}", f"level={case['level']}", f"jitter={rep}"]


def run_case(case, options, env, reps):
    """Alternating repetitions of one case: per engine, inside and process figures."""
    samples = {"ours": [], "godot": []}
    for rep in range(reps):
        order = ["ours", "godot"] if rep % 2 == 0 else ["godot", "ours"]
        for engine in order:
            full, full_cpu, full_wall = run_once(engine, options, env,
                                                 case_args(case, rep) + [f"steps={STEPS}"])
            _, short_cpu, _ = run_once(engine, options, env, case_args(case, rep) + ["steps=1"])
            samples[engine].append({
                "inside_us": full["cpu_us_per_step"],
                "process_us": (full_cpu - short_cpu) * 1e6 / (STEPS - 1),
                "process_with_start_us": full_cpu * 1e6 / STEPS,
                "process_cpu_s": full_cpu,
                "wall_s": full_wall,
                "balls_in_trunk": full["balls_in_trunk"],
                "in_trunk_mean": sum(full["in_trunk_by_step"]) / len(full["in_trunk_by_step"]),
            })
    return samples


def summary(samples, key):
    ours = [s[key] for s in samples["ours"]]
    godot = [s[key] for s in samples["godot"]]
    ratios = [o / g for o, g in zip(ours, godot) if g > 0]
    return {
        "ours_median": percentile(ours, 0.5), "ours_p90": percentile(ours, 0.9),
        "godot_median": percentile(godot, 0.5), "godot_p90": percentile(godot, 0.9),
        "ratio_median": percentile(ratios, 0.5), "ratio_p90": percentile(ratios, 0.9),
    }


def row(label, s, kept, goal):
    met = "yes" if s["ratio_p90"] <= goal else ("median only" if s["ratio_median"] <= goal
                                                else "no")
    return (f"| {label} | {s['ours_median']:.1f} ({s['ours_p90']:.1f}) | "
            f"{s['godot_median']:.1f} ({s['godot_p90']:.1f}) | {s['ratio_median']:.3f} "
            f"({s['ratio_p90']:.3f}) | {kept['ours_median']:.1f} / {kept['godot_median']:.1f} "
            f"| <= {goal} | {met} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ours", required=True, help="build/bench/cargo_run")
    parser.add_argument("--godot", default="godot3")
    parser.add_argument("--core", type=int, default=3, help="the core both engines run on")
    parser.add_argument("--reps", type=int, default=7, help="pairs of runs per case and load")
    parser.add_argument("--counts", default="13,50,100,200")
    parser.add_argument("--quick", action="store_true", help="three pairs, quiet only")
    parser.add_argument("--json", help="write every sample here")
    options = parser.parse_args()
    # The runs start in the project's folder.
    options.ours = os.path.abspath(options.ours)
    reps = 3 if options.quick else options.reps
    loads = [0] if options.quick else [0, 1]

    cases = [{"name": f"{n} balls", "balls": int(n), "level": LEVEL, "goal": GOAL_CARGO}
             for n in options.counts.split(",") if n]
    level1 = {"name": "Level1-like (13 balls, 88 pieces)", "balls": 13, "level": LEVEL1_PIECES,
              "goal": GOAL_LEVEL1}

    display = Display()
    env = dict(os.environ, DISPLAY=display.name, LP_NUM_THREADS="1")
    env.pop("WAYLAND_DISPLAY", None)
    results = {"probe": {}, "loads": {}}
    try:
        print("Probe runs (what each run did, untimed)...", file=sys.stderr)
        for case in cases + [level1]:
            results["probe"][case["name"]] = {
                engine: [run_once(engine, options, env,
                                  case_args(case, rep) + [f"steps={STEPS}", "probe=1"])[0]
                         for rep in range(reps)]
                for engine in ("ours", "godot")}
        for load in loads:
            loop = start_load(options.core) if load else None
            try:
                by_case = {}
                for case in cases + [level1]:
                    print(f"{case['name']}, {'one busy loop' if load else 'quiet'}...",
                          file=sys.stderr)
                    by_case[case["name"]] = run_case(case, options, env, reps)
                results["loads"][load] = by_case
            finally:
                if loop:
                    loop.kill()
                    loop.wait()
    finally:
        display.close()

    print(f"# Cargo run, the game's engine against Godot 3.2 (Bullet), {STEPS} steps of 20 ms "
          f"after 100 settling steps; both pinned to core {options.core}; {reps} pairs of runs a "
          f"case and load; load average at the end {os.getloadavg()[0]:.1f}")
    print()
    print("Equivalence (probe runs, one per repetition's start): balls in the trunk and contacts "
          "by the balls' places (pairs of balls within 1 cm, balls on the trunk's floor), "
          "counted every 300 steps, median over the runs of each count; trigger entries over "
          "the run, median.")
    print()
    print("| case | engine | balls in trunk | contacts by place | trigger entries |")
    print("|---|---|---|---|---|")
    for name, by_engine in results["probe"].items():
        for engine, runs in by_engine.items():
            def medians(key):
                return [round(percentile(column, 0.5)) for column in zip(*(r[key] for r in runs))]
            entries = percentile([r["areas_entered"] for r in runs], 0.5)
            print(f"| {name} | {engine} | {medians('in_trunk_by_step')} | "
                  f"{medians('touching_by_step')} | {entries:.0f} |")
    for load, by_case in results["loads"].items():
        label = "one busy loop on the same core" if load else "quiet"
        for key, title in (("inside", "CPU per step inside, us"),
                           ("process", "whole process CPU per step, start-up excluded, us")):
            print()
            print(f"{title}, {label}: median (p90)")
            print()
            print("| case | ours | Godot 3 | ratio | balls in trunk, ours / Godot | goal "
                  "| met (p90) |")
            print("|---|---|---|---|---|---|---|")
            for case in cases + [level1]:
                s = summary(by_case[case["name"]], key + "_us")
                kept = summary(by_case[case["name"]], "in_trunk_mean")
                print(row(case["name"], s, kept, case["goal"]))
        s = summary(by_case[level1["name"]], "process_with_start_us")
        print()
        print(f"Level1-like, whole process with its start-up, {label}: ours "
              f"{s['ours_median'] * STEPS / 1e6:.3f} s ({s['ours_p90'] * STEPS / 1e6:.3f}), "
              f"Godot {s['godot_median'] * STEPS / 1e6:.3f} s "
              f"({s['godot_p90'] * STEPS / 1e6:.3f}), ratio {s['ratio_median']:.3f} "
              f"({s['ratio_p90']:.3f})")
    if options.json:
        with open(options.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
