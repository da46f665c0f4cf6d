"""The funnel's numbers on a fixture of known counts, from each kind of input it reads."""

import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "collector"))

import collector  # noqa: E402
import funnel  # noqa: E402

FIXTURE = os.path.join(HERE, "testdata", "events.jsonl")

# What the fixture holds (4 players; a win reports the raised level counter):
#   level 1: A wins in 20 s; B loses in 8 and wins in 30; C loses in 5 and 7; D wins in 25.
#   level 2: A wins in 40; B loses in 12; D loses in 10 and 14.
#   level 3: A loses in 3.
# It also holds a resent line (same uuid), a line that is not JSON and an unrelated event.
EXPECTED = [
    {"level": 1, "scene": "Level1", "starts": 6, "wins": 3, "losses": 3, "win_rate": 0.5,
     "median_win_seconds": 25, "median_loss_seconds": 7, "players": 4, "player_share": 1.0},
    {"level": 2, "scene": "Level2", "starts": 4, "wins": 1, "losses": 3, "win_rate": 0.25,
     "median_win_seconds": 40, "median_loss_seconds": 12, "players": 3, "player_share": 0.75},
    {"level": 3, "scene": "Level3", "starts": 1, "wins": 0, "losses": 1, "win_rate": 0.0,
     "median_win_seconds": None, "median_loss_seconds": 3, "players": 1, "player_share": 0.25},
]


def fixture_events():
    events = []
    with open(FIXTURE) as file:
        for line in file:
            try:
                events.append(json.loads(line))
            except ValueError:
                pass
    return events


class FunnelTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="funnel-test-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def numbers(self, *inputs, by="level"):
        events, problems = funnel.read_events(inputs)
        rows, players = funnel.funnel(events, by)
        return {"players": players, "levels": rows}, problems

    def run_tool(self, *inputs, by=None):
        out = os.path.join(self.dir, "out")
        command = [sys.executable, os.path.join(HERE, "funnel.py"), *inputs, "--out", out]
        if by:
            command += ["--by", by]
        result = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "funnel.json")) as file:
            return json.load(file), out, result

    def test_the_numbers_of_the_fixture(self):
        report, out, result = self.run_tool(FIXTURE)
        self.assertEqual(report["players"], 4)
        self.assertEqual(report["levels"], EXPECTED)
        # The line that is not JSON is named with its place; the run goes on.
        self.assertIn("events.jsonl:6: not JSON", result.stderr)
        self.page_and_chart(out)

    def page_and_chart(self, out):
        with open(os.path.join(out, "funnel.html"), encoding="utf-8") as file:
            page = file.read()
        self.assertIn('<img src="funnel.png"', page)
        self.assertIn("<td>1</td><td>Level1</td><td>6</td><td>3</td><td>3</td><td>50 %</td>"
                      "<td>25 s</td><td>7 s</td><td>4 (100 %)</td>", page)
        self.assertIn("<td>3</td><td>Level3</td><td>1</td><td>0</td><td>1</td><td>0 %</td>"
                      "<td>–</td><td>3 s</td><td>1 (25 %)</td>", page)
        with open(os.path.join(out, "funnel.png"), "rb") as file:
            png = file.read()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", png[16:24])
        self.assertEqual((width, height), (1000, 750))
        # The same events draw the same bytes.
        first = png
        _, out, _ = self.run_tool(FIXTURE)
        with open(os.path.join(out, "funnel.png"), "rb") as file:
            self.assertEqual(file.read(), first)

    def test_a_collector_database_gives_the_same_numbers(self):
        path = os.path.join(self.dir, "collector.sqlite3")
        store = collector.Store(path)
        rows = [collector.check_event(i, e) for i, e in enumerate(fixture_events())]
        store.add(rows)
        report, _ = self.numbers(path)
        self.assertEqual(report["levels"], EXPECTED)

    def test_an_export_with_properties_as_text_and_split_files(self):
        events = fixture_events()
        half = len(events) // 2
        first = os.path.join(self.dir, "export-1.jsonl")
        second = os.path.join(self.dir, "export-2.json")
        with open(first, "w") as out:
            for event in events[:half + 3]:
                exported = dict(event, properties=json.dumps(event["properties"]))
                out.write(json.dumps(exported) + "\n")
        # The second file overlaps the first by three events and is a JSON array.
        with open(second, "w") as out:
            json.dump(events[half:], out)
        report, _ = self.numbers(first, second)
        self.assertEqual(report["levels"], EXPECTED)

    def test_events_of_the_earlier_local_shape_are_read(self):
        path = os.path.join(self.dir, "analytics.jsonl")
        with open(path, "w") as out:
            for i, event in enumerate(fixture_events()):
                old = {"seq": i + 1, "insert_id": event["uuid"], "device_id": event["distinct_id"],
                       "name": event["event"], "params": event["properties"], "time_ms": i}
                out.write(json.dumps(old) + "\n")
        report, _ = self.numbers(path)
        self.assertEqual(report["levels"], EXPECTED)

    def test_by_scene(self):
        report, _ = self.numbers(FIXTURE, by="scene")
        self.assertEqual([row["level"] for row in report["levels"]],
                         ["Level1", "Level2", "Level3"])
        self.assertEqual([row["players"] for row in report["levels"]], [4, 3, 1])

    def test_no_level_events_is_an_error(self):
        path = os.path.join(self.dir, "empty.jsonl")
        with open(path, "w") as out:
            out.write('{"event": "app_opened", "distinct_id": "x"}\n')
        result = subprocess.run([sys.executable, os.path.join(HERE, "funnel.py"), path,
                                 "--out", self.dir], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("no level_start or level_finish events", result.stderr)
        missing = os.path.join(self.dir, "missing.jsonl")
        result = subprocess.run([sys.executable, os.path.join(HERE, "funnel.py"), missing],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("missing.jsonl", result.stderr)


if __name__ == "__main__":
    unittest.main()
