#!/usr/bin/env python3
"""Which scene a level number loads, read from the level selector of the main scene.

Levels 1 to 9 are the scenes Level1 to Level9. From level 10 on, the LevelSystem component of
assets/scenes/Main.json names the scene: the first group whose range holds the level's index (the
level number minus one) picks it, in order through its list or at random. The game's own rule is
game/flow/level_system.cpp; this is the tools' one reading of it.

    tools/level_groups.py first Stage03     the first level number that loads Stage03 in order
"""

import json
import os
import sys


def level_groups(main_scene):
    """The LevelSystem groups of the main scene: (lower, upper, random, [scene, ...])."""
    with open(main_scene, encoding="utf-8") as f:
        root = json.load(f)
    stack = list(root.get("objects", []))
    while stack:
        obj = stack.pop()
        stack.extend(obj.get("children", []))
        for component in obj.get("components", []):
            if component.get("type") == "LevelSystem":
                return [(g["lowerRange"], g["upperRange"], g.get("randomSelection", False),
                         [item["level"] for item in g.get("levels", [])])
                        for g in component.get("groups", [])]
    return []


def scenes_for_level(level, groups):
    """The scenes that level number `level` may load, and whether it is one drawn at random."""
    if level <= 9:
        return ["Level%d" % level], False
    index = level - 1
    for number, (lower, upper, random, scenes) in enumerate(groups):
        if lower <= index <= upper and scenes:
            if random:
                return scenes, True
            # The first group counts from the index minus one, the others wrap around their list.
            position = index - 1 if number == 0 else index % len(scenes)
            if 0 <= position < len(scenes):
                return [scenes[position]], False
            return [], False
    return [], False


def first_level(scene, groups, last=100000):
    """The first level number that loads `scene` in order (not drawn at random), or None."""
    for level in range(1, last + 1):
        scenes, random = scenes_for_level(level, groups)
        if not random and scenes == [scene]:
            return level
    return None


def main(argv):
    if len(argv) != 3 or argv[1] != "first":
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    main_scene = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets",
                              "scenes", "Main.json")
    level = first_level(argv[2], level_groups(main_scene))
    if level is None:
        sys.exit("no level number loads %s in order (assets/scenes/Main.json)" % argv[2])
    print(level)


if __name__ == "__main__":
    main(sys.argv)
