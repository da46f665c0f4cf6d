#!/usr/bin/python3
"""Draws the difficulty curve over the level numbers from a --verify report.

    build/cargoroad --verify --tolerance --report build/verify-tolerance.json
    tools/difficulty_curve.py build/verify-tolerance.json docs/difficulty_curve.png

Levels 1 to 9 are the scenes Level1 to Level9. From level 10 on, the level selector of
assets/scenes/Main.json names the scene: a group that walks in order gives one scene per level
(drawn as a point), a group that draws at random gives any of its scenes (drawn as the range of
their figures, with their mean). See docs/autopilot.md for what the figure measures.
"""

import argparse
import json
import os
import sys

from level_groups import level_groups, scenes_for_level  # noqa: F401

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def runs(xs, *series):
    """Splits points into runs of consecutive level numbers: (xs, [ys of each series])."""
    out = []
    for i, x in enumerate(xs):
        if not out or x != out[-1][0][-1] + 1:
            out.append(([], [[] for _ in series]))
        out[-1][0].append(x)
        for values, ys in zip(out[-1][1], series):
            values.append(ys[i])
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("report", help="the --verify --tolerance report (JSON)")
    parser.add_argument("out", help="the picture to write (PNG)")
    parser.add_argument("--main", default=os.path.join("assets", "scenes", "Main.json"),
                        help="the main scene with the level selector")
    parser.add_argument("--last", type=int, default=60, help="the last level number drawn")
    args = parser.parse_args()

    with open(args.report, encoding="utf-8") as f:
        rows = {row["scene"]: row for row in json.load(f)}
    groups = level_groups(args.main)
    fixed_x, fixed_y, drawn_x, low, mean, high, missing = [], [], [], [], [], [], []
    for level in range(1, args.last + 1):
        scenes, random = scenes_for_level(level, groups)
        figures = [rows[s]["difficulty"] for s in scenes
                   if s in rows and rows[s].get("difficulty") is not None]
        if not figures or len(figures) < len(scenes):
            missing.append(level)
        if not figures:
            continue
        if random:
            drawn_x.append(level)
            low.append(min(figures))
            high.append(max(figures))
            mean.append(sum(figures) / len(figures))
        else:
            fixed_x.append(level)
            fixed_y.append(figures[0])
    if not fixed_x and not drawn_x:
        sys.exit("no level of the report has a difficulty figure; run --verify --tolerance")

    fig, ax = plt.subplots(figsize=(10, 4.5), dpi=100)
    for n, (xs, ys) in enumerate(runs(fixed_x, fixed_y)):
        ax.plot(xs, ys[0], "o-", color="#1f77b4", label="the level's scene" if n == 0 else None)
    for n, (xs, ys) in enumerate(runs(drawn_x, low, mean, high)):
        first = n == 0
        ax.fill_between([x - 0.5 for x in xs] + [xs[-1] + 0.5], ys[0] + ys[0][-1:],
                        ys[2] + ys[2][-1:], step="post", color="#ff7f0e", alpha=0.25,
                        label="drawn at random: range of the group" if first else None)
        ax.plot(xs, ys[1], ".", color="#ff7f0e",
                label="drawn at random: mean of the group" if first else None)
    ax.set_xlabel("level number")
    ax.set_ylabel("difficulty = 1 / (time tolerance + 0.1 s)")
    ax.set_title("Difficulty from the autopilot's winning input, levels 1 to %d" % args.last)
    ax.set_xlim(0.5, args.last + 0.5)
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper left", fontsize="small")
    fig.tight_layout()
    fig.savefig(args.out)
    print("%s: levels 1 to %d%s" % (args.out, args.last,
                                     "; without a figure: %s" % missing if missing else ""))


if __name__ == "__main__":
    main()
