#!/usr/bin/python3
"""tools/difficulty_curve.py: which scene each level number draws from, and the picture."""

import json
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # no cache folder beside the tool
sys.path.insert(0, os.path.join(ROOT, "tools"))
import difficulty_curve as curve  # noqa: E402
MAIN = os.path.join(ROOT, "assets", "scenes", "Main.json")


class ScenesForLevel(unittest.TestCase):
    def test_levels_follow_the_selector_of_the_main_scene(self):
        groups = curve.level_groups(MAIN)
        self.assertGreaterEqual(len(groups), 2)
        self.assertEqual(curve.scenes_for_level(1, groups), (["Level1"], False))
        self.assertEqual(curve.scenes_for_level(9, groups), (["Level9"], False))
        for level in range(10, 61):
            with self.subTest(level=level):
                scenes, random = curve.scenes_for_level(level, groups)
                self.assertTrue(scenes)
                index = level - 1
                group = next(g for g in groups if g[0] <= index <= g[1])
                self.assertEqual(random, group[2])
                if random:
                    self.assertEqual(scenes, group[3])
                else:
                    self.assertEqual(len(scenes), 1)
                    self.assertIn(scenes[0], group[3])

    def test_runs_split_at_gaps(self):
        self.assertEqual(curve.runs([1, 2, 4], [5, 6, 7]), [([1, 2], [[5, 6]]), ([4], [[7]])])


class Picture(unittest.TestCase):
    def test_draws_a_png_from_a_report(self):
        groups = curve.level_groups(MAIN)
        names = {"Level%d" % i for i in range(1, 10)}
        for group in groups:
            names.update(group[3])
        rows = [{"scene": n, "won": True, "difficulty": 1.0 + 0.1 * i}
                for i, n in enumerate(sorted(names))]
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.json")
            out = os.path.join(work, "curve.png")
            with open(report, "w", encoding="utf-8") as f:
                json.dump(rows, f)
            import sys
            argv = sys.argv
            sys.argv = ["difficulty_curve.py", report, out, "--main", MAIN]
            try:
                curve.main()
            finally:
                sys.argv = argv
            with open(out, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
