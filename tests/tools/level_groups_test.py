#!/usr/bin/python3
"""tools/level_groups.py: the tools' reading of the main scene's level selector."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # no cache folder beside the tool
sys.path.insert(0, os.path.join(ROOT, "tools"))
import level_groups as lg  # noqa: E402
MAIN = os.path.join(ROOT, "assets", "scenes", "Main.json")


def selector(groups):
    """A main scene whose LevelSystem, on a child object, holds these groups."""
    return {"objects": [{"name": "Root", "children": [{"name": "Levels", "components": [
        {"type": "LevelSystem", "groups": [
            {"lowerRange": lo, "upperRange": hi, "randomSelection": random,
             "levels": [{"level": s} for s in scenes]}
            for lo, hi, random, scenes in groups]}]}]}]}


class Selector(unittest.TestCase):
    def read(self, groups):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "Main.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(selector(groups), f)
            return lg.level_groups(path)

    def test_first_group_counts_from_the_index_minus_one_others_wrap(self):
        first = ["S%d" % i for i in range(11)]
        groups = self.read([(9, 11, False, first), (12, 17, False, ["D", "E", "F"]),
                            (18, 99, True, ["G", "H"])])
        # Level 10 is index 9, position 8 of the first group; the later groups wrap around.
        cases = [(5, ["Level5"], False), (10, ["S8"], False), (12, ["S10"], False),
                 (13, ["D"], False), (15, ["F"], False), (16, ["D"], False),
                 (19, ["G", "H"], True), (101, [], False)]
        for level, scenes, random in cases:
            with self.subTest(level=level):
                self.assertEqual(lg.scenes_for_level(level, groups), (scenes, random))
        short = self.read([(9, 11, False, ["A", "B"])])
        self.assertEqual(lg.scenes_for_level(10, short), ([], False))  # past the list

    def test_first_level_is_the_lowest_in_order(self):
        groups = self.read([(0, 3, False, ["A", "B", "C", "D"]), (9, 12, False, ["E", "F"]),
                            (13, 99, True, ["G"])])
        self.assertEqual(lg.first_level("Level7", groups), 7)
        self.assertEqual(lg.first_level("E", groups), 11)   # index 10: 10 % 2 == 0
        self.assertEqual(lg.first_level("F", groups), 10)   # index 9: 9 % 2 == 1
        self.assertIsNone(lg.first_level("G", groups))      # drawn at random only
        self.assertIsNone(lg.first_level("Nope", groups))

    def test_every_ordered_scene_of_the_game_has_a_first_level(self):
        groups = lg.level_groups(MAIN)
        for lower, upper, random, scenes in groups:
            if random:
                continue
            for scene in scenes:
                with self.subTest(scene=scene):
                    level = lg.first_level(scene, groups)
                    self.assertIsNotNone(level)
                    self.assertEqual(lg.scenes_for_level(level, groups), ([scene], False))
                    for earlier in range(1, level):
                        self.assertNotEqual(lg.scenes_for_level(earlier, groups)[0], [scene])

    def test_command_line(self):
        tool = os.path.join(ROOT, "tools", "level_groups.py")
        ok = subprocess.run([sys.executable, tool, "first", "Level3"], capture_output=True,
                            text=True)
        self.assertEqual((ok.returncode, ok.stdout.strip()), (0, "3"))
        bad = subprocess.run([sys.executable, tool, "first", "Nope"], capture_output=True,
                             text=True)
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn("Nope", bad.stderr)


if __name__ == "__main__":
    unittest.main()
