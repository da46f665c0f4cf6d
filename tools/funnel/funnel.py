#!/usr/bin/python3
"""The level funnel: per level, how many plays started, were won and were lost, the win rate,
the median play time of a win and of a loss, and the share of players who reached the level.

Reads the game's "level_start" and "level_finish" events from any mix of:
  - analytics.jsonl (and its rotated analytics.jsonl.1) from a data folder,
  - the SQLite file of the development collector (tools/collector),
  - a JSON-lines (or JSON array) export of PostHog events.
Events are counted once per uuid, however many files hold them. Writes funnel.png, funnel.html
and funnel.json into the output folder.

Needs matplotlib (Debian: python3-matplotlib, for /usr/bin/python3).
"""

import argparse
import html
import json
import os
import sqlite3
import statistics
import sys

SQLITE_MAGIC = b"SQLite format 3\x00"


class Event:
    """One report, reduced to what the funnel needs."""

    __slots__ = ("name", "player", "properties", "timestamp", "uuid")

    def __init__(self, name, player, properties, timestamp, uuid):
        self.name = name
        self.player = player
        self.properties = properties
        self.timestamp = timestamp
        self.uuid = uuid


def event_from_object(item):
    """An Event from a PostHog-shaped object (or the client's older local shape), or None."""
    if not isinstance(item, dict):
        return None
    if "event" in item:
        properties = item.get("properties") or {}
        if isinstance(properties, str):
            # PostHog's exports may carry the properties as JSON text.
            try:
                properties = json.loads(properties)
            except ValueError:
                return None
        player = item.get("distinct_id", properties.get("distinct_id")
                          if isinstance(properties, dict) else None)
        return Event(item.get("event"), player, properties, item.get("timestamp"),
                     item.get("uuid"))
    if "name" in item and "params" in item:
        return Event(item.get("name"), item.get("device_id"), item.get("params") or {},
                     item.get("time_ms"), item.get("insert_id"))
    return None


def read_sqlite(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        rows = db.execute(
            "SELECT event, distinct_id, properties, timestamp, uuid FROM events").fetchall()
    finally:
        db.close()
    events = []
    for name, player, properties, timestamp, uuid in rows:
        try:
            properties = json.loads(properties)
        except ValueError:
            properties = {}
        events.append(Event(name, player, properties, timestamp, uuid))
    return events, []


def read_json(path):
    """Events of a JSON-lines or JSON array file, and the problems found (file:line: why)."""
    events, problems = [], []
    with open(path, "rb") as file:
        data = file.read()
    text = data.decode("utf-8", errors="replace")
    if text.lstrip().startswith("["):
        try:
            items = json.loads(text)
        except ValueError as error:
            return [], ["%s: not a JSON array: %s" % (path, error)]
        numbered = enumerate(items if isinstance(items, list) else [], 1)
        for number, item in numbered:
            event = event_from_object(item)
            if event is None:
                problems.append("%s: item %d is not an event" % (path, number))
            else:
                events.append(event)
        return events, problems
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        try:
            item = json.loads(line)
        except ValueError:
            problems.append("%s:%d: not JSON" % (path, number))
            continue
        event = event_from_object(item)
        if event is None:
            problems.append("%s:%d: not an event" % (path, number))
        else:
            events.append(event)
    return events, problems


def read_events(paths):
    """Every event of the files, once per uuid, and the problems found."""
    events, problems, seen = [], [], set()
    for path in paths:
        with open(path, "rb") as file:
            magic = file.read(len(SQLITE_MAGIC))
        found, trouble = read_sqlite(path) if magic == SQLITE_MAGIC else read_json(path)
        problems.extend(trouble)
        for event in found:
            if event.uuid is not None:
                if event.uuid in seen:
                    continue
                seen.add(event.uuid)
            events.append(event)
    return events, problems


def as_int(value):
    try:
        return int(value)
    except (TypeError, ValueError):
        return None


def level_of(event, by):
    """The level an event belongs to: the player's level number (a win's "level_count" is
    already raised, so it counts one lower) or, by scene, the scene's name."""
    properties = event.properties if isinstance(event.properties, dict) else {}
    if by == "scene":
        name = properties.get("level_name")
        return name if isinstance(name, str) and name else None
    count = as_int(properties.get("level_count"))
    if count is None:
        return as_int(properties.get("level_number"))
    if event.name == "level_finish" and properties.get("result") == "win":
        count -= 1
    return count


def median(values):
    return statistics.median(values) if values else None


def funnel(events, by="level"):
    """The funnel's rows, one per level in order, as dictionaries."""
    levels = {}
    players_at = {}
    for event in events:
        if event.name not in ("level_start", "level_finish") or event.player is None:
            continue
        level = level_of(event, by)
        if level is None:
            continue
        row = levels.setdefault(level, {"starts": 0, "wins": 0, "losses": 0, "win_times": [],
                                        "loss_times": [], "scenes": {}})
        properties = event.properties
        scene = properties.get("level_name")
        if isinstance(scene, str):
            row["scenes"][scene] = row["scenes"].get(scene, 0) + 1
        players_at.setdefault(level, set()).add(str(event.player))
        if event.name == "level_start":
            row["starts"] += 1
            continue
        time = as_int(properties.get("time"))
        if properties.get("result") == "win":
            row["wins"] += 1
            if time is not None:
                row["win_times"].append(time)
        elif properties.get("result") == "lose":
            row["losses"] += 1
            if time is not None:
                row["loss_times"].append(time)
    everyone = set().union(*players_at.values()) if players_at else set()
    # A player has reached every level up to the highest one seen, even where the events of a
    # lower one are missing (an install that started at a later level, a rotated file).
    highest = {}
    if by == "level":
        for level, players in players_at.items():
            for player in players:
                highest[player] = max(highest.get(player, level), level)
    rows = []
    order = sorted(levels, key=lambda k: (k if isinstance(k, int) else 0, str(k)))
    for level in order:
        row = levels[level]
        if by == "level":
            reached = sum(1 for top in highest.values() if top >= level)
        else:
            reached = len(players_at[level])
        finished = row["wins"] + row["losses"]
        scenes = sorted(row["scenes"].items(), key=lambda kv: (-kv[1], kv[0]))
        rows.append({
            "level": level,
            "scene": scenes[0][0] if scenes else "",
            "starts": row["starts"],
            "wins": row["wins"],
            "losses": row["losses"],
            "win_rate": row["wins"] / finished if finished else None,
            "median_win_seconds": median(row["win_times"]),
            "median_loss_seconds": median(row["loss_times"]),
            "players": reached,
            "player_share": reached / len(everyone) if everyone else None,
        })
    return rows, len(everyone)


def percent(value):
    return "–" if value is None else "%.0f %%" % (100.0 * value)


def seconds(value):
    return "–" if value is None else ("%g s" % value)


def write_chart(rows, players, path, by):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    labels = [str(row["level"]) for row in rows]
    xs = list(range(len(rows)))
    width = 0.27
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 7.5), sharex=True,
                                         gridspec_kw={"height_ratios": [3, 2]})
    top.bar([x - width for x in xs], [r["starts"] for r in rows], width, label="starts",
            color="#8da0cb")
    top.bar(xs, [r["wins"] for r in rows], width, label="wins", color="#66c2a5")
    top.bar([x + width for x in xs], [r["losses"] for r in rows], width, label="losses",
            color="#fc8d62")
    top.set_ylabel("plays")
    top.set_title("Level funnel: %d players, %d levels" % (players, len(rows)))
    share = top.twinx()
    share.plot(xs, [100.0 * (r["player_share"] or 0.0) for r in rows], color="#333333",
               marker="o", label="players who reach it")
    share.set_ylim(0, 105)
    share.set_ylabel("players who reach it (%)")
    handles = top.get_legend_handles_labels()
    extra = share.get_legend_handles_labels()
    top.legend(handles[0] + extra[0], handles[1] + extra[1], loc="upper right", fontsize=8)

    def masked(key, scale=1.0):
        return [float("nan") if r[key] is None else scale * r[key] for r in rows]

    bottom.plot(xs, masked("win_rate", 100.0), color="#1b9e77", marker="o", label="win rate")
    bottom.set_ylim(0, 105)
    bottom.set_ylabel("win rate (%)")
    times = bottom.twinx()
    times.plot(xs, masked("median_win_seconds"), color="#66c2a5", linestyle="--", marker="^",
               label="median time of a win")
    times.plot(xs, masked("median_loss_seconds"), color="#fc8d62", linestyle="--", marker="v",
               label="median time of a loss")
    times.set_ylabel("seconds")
    times.set_ylim(bottom=0)
    handles = bottom.get_legend_handles_labels()
    extra = times.get_legend_handles_labels()
    bottom.legend(handles[0] + extra[0], handles[1] + extra[1], loc="lower left", fontsize=8)
    step = max(1, len(rows) // 30)
    bottom.set_xticks(xs[::step])
    bottom.set_xticklabels(labels[::step], rotation=0 if by == "level" else 45)
    bottom.set_xlabel("level" if by == "level" else "scene")
    figure.tight_layout()
    # No date or version in the file: the same events give the same bytes.
    figure.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(figure)


def write_html(rows, players, path, image, by, sources):
    header = ("level" if by == "level" else "scene", "scene" if by == "level" else None,
              "starts", "wins", "losses", "win rate", "median win time", "median loss time",
              "players who reach it")
    cells = ["<tr>" + "".join("<th>%s</th>" % h for h in header if h) + "</tr>"]
    for row in rows:
        values = [row["level"]]
        if by == "level":
            values.append(row["scene"])
        values += [row["starts"], row["wins"], row["losses"], percent(row["win_rate"]),
                   seconds(row["median_win_seconds"]), seconds(row["median_loss_seconds"]),
                   "%d (%s)" % (row["players"], percent(row["player_share"]))]
        cells.append("<tr>" + "".join("<td>%s</td>" % html.escape(str(v)) for v in values) +
                     "</tr>")
    page = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Cargo Road: level funnel</title>
<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}
td,th{border:1px solid #ccc;padding:4px 10px;text-align:right}th{background:#eee}</style>
</head><body>
<h1>Level funnel</h1>
<p>%d players, from %s. Win rate is of the plays that ended; a play time is the "time" of its
"level_finish".</p>
<p><img src="%s" alt="the level funnel as a chart" width="1000"></p>
<table>
%s
</table>
</body></html>
""" % (players, html.escape(", ".join(sources)), html.escape(image), "\n".join(cells))
    with open(path, "w", encoding="utf-8") as out:
        out.write(page)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="+", help="analytics.jsonl, a collector database or an "
                        "export (JSON lines)")
    parser.add_argument("--out", default="funnel", help="the folder for funnel.png, "
                        "funnel.html and funnel.json (default: funnel)")
    parser.add_argument("--by", choices=("level", "scene"), default="level",
                        help="one row per level number (default) or per scene name")
    args = parser.parse_args(argv)
    for path in args.inputs:
        if not os.path.isfile(path):
            print("funnel: error: no such file '%s'" % path, file=sys.stderr)
            return 2
    try:
        events, problems = read_events(args.inputs)
    except (OSError, sqlite3.Error) as error:
        print("funnel: error: %s" % error, file=sys.stderr)
        return 2
    for problem in problems[:20]:
        print("funnel: skipped %s" % problem, file=sys.stderr)
    if len(problems) > 20:
        print("funnel: skipped %d more lines" % (len(problems) - 20), file=sys.stderr)
    rows, players = funnel(events, args.by)
    if not rows:
        print("funnel: error: no level_start or level_finish events in %s" %
              ", ".join(args.inputs), file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    write_chart(rows, players, os.path.join(args.out, "funnel.png"), args.by)
    write_html(rows, players, os.path.join(args.out, "funnel.html"), "funnel.png", args.by,
               [os.path.basename(p) for p in args.inputs])
    with open(os.path.join(args.out, "funnel.json"), "w", encoding="utf-8") as out:
        json.dump({"players": players, "by": args.by, "levels": rows}, out, indent=1)
        out.write("\n")
    print("funnel: %d levels, %d players, %d events -> %s" %
          (len(rows), players, len(events), os.path.join(args.out, "funnel.html")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
