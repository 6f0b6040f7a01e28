#!/usr/bin/env python3
"""Fails when a file under src/ includes from its own layer's peers or from a higher layer.

Each folder of src/ sits on one floor; a file may include its own folder and any folder on a
lower floor, nothing else. A new folder must be given its floor here before it builds.
"""
import pathlib
import re
import sys

FLOORS = [
    ["platform"],
    ["instance", "crypto", "controls"],
    ["engine"],
    ["store", "search", "seal"],
    ["legacy", "content", "sync"],
    ["transfer", "online"],
    ["settings", "updater"],
    ["mainwin"],
    ["app", "tools"],
]
FLOOR = {folder: n for n, folders in enumerate(FLOORS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def main(root):
    src = pathlib.Path(root) / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in FLOOR:
            problems.append(f"{path}: folder '{folder}' has no floor in {__file__}")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target == folder:
                continue
            if target not in FLOOR:
                problems.append(f"{path}: includes from '{target}', which has no floor")
            elif FLOOR[target] >= FLOOR[folder]:
                problems.append(f"{path}: {folder} (floor {FLOOR[folder]}) includes {target} (floor {FLOOR[target]})")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
