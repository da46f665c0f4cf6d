#!/usr/bin/python3
"""Writes level descriptions drawn at random within the fairness rules of docs/levels.md, builds
their scenes with the level generator and lets the autopilot verify them.

    tools/fair_levels.py --seeds 1-6 --sections 40 [--keep DIR]

Exit status 1 when any level is not won; the table of --verify says which and how.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile


def description(name, seed, most):
    """A level of up to `most` sections: every piece inside the fairness rules."""
    rng = random.Random(seed)
    speed = rng.choice([5.0, 5.5, 6.0, 6.5])
    width = rng.choice([7.0, 8.0, 9.0])
    sections = [{"straight": 20}]
    last_obstacle = -100.0
    z = 20.0
    for _ in range(rng.randint(max(4, most // 2), most) - 2):
        kind = rng.choice(["straight", "shift", "shift", "bridge", "slalom", "gate", "detour"])
        gap = 14.0 * speed / 5.0
        if kind in ("slalom", "gate") and z - last_obstacle < gap:
            kind = "straight"
        if kind == "straight":
            s = {"straight": rng.randint(8, 20)}
            if rng.random() < 0.6:
                s["diamonds"] = rng.randint(1, 3)
        elif kind == "shift":
            s = {"shift": rng.randint(24, 36), "dx": rng.choice([-1, 1]) * rng.randint(2, 6)}
            if rng.random() < 0.4:
                s["diamonds"] = rng.randint(1, 3)
        elif kind == "bridge":
            s = {"bridge": rng.randint(10, 20), "width": rng.choice([3.5, 4.0, 4.5])}
        elif kind == "slalom":
            s = {"slalom": rng.randint(30, 42), "gates": rng.randint(2, 3),
                 "kind": rng.choice(["Obstacle", "ObstacleCone"])}
        elif kind == "gate":
            s = {"gate": rng.randint(20, 30), "side": rng.choice([-1, 1])}
        else:
            s = {"detour": rng.randint(30, 40), "dx": rng.choice([-3, -4, 3, 4]),
                 "diamonds": rng.randint(2, 4)}
        length = next(v for k, v in s.items() if k in ("straight", "shift", "bridge", "slalom",
                                                         "gate", "detour"))
        if kind in ("slalom", "gate"):
            last_obstacle = z + length
        z += length
        sections.append(s)
    sections.append({"finish": 30})
    return {"name": name, "idea": "drawn at random, seed %d" % seed, "speed": speed,
            "width": width, "sections": sections}


def seeds(text):
    out = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo), int(hi or lo) + 1))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seeds", default="1-6", help="seeds, e.g. 1-6 or 3,7")
    parser.add_argument("--sections", type=int, default=40, help="the most sections of a level")
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--keep", help="write the descriptions and scenes here and keep them")
    args = parser.parse_args()
    root = args.keep or tempfile.mkdtemp(prefix="fair-levels-")
    levels = os.path.join(root, "levels")
    scenes = os.path.join(root, "scenes")
    os.makedirs(levels, exist_ok=True)
    os.makedirs(scenes, exist_ok=True)
    for seed in seeds(args.seeds):
        name = "Fair%03d" % seed
        with open(os.path.join(levels, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(description(name, seed, args.sections), f, indent=1)
    subprocess.run([os.path.join(args.build, "levelgen"), "write", "--levels", levels,
                    "--scenes", scenes], check=True)
    result = subprocess.run([os.path.join(args.build, "cargoroad"), "--verify", "--assets", scenes],
                            check=False)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
