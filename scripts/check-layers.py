#!/usr/bin/env python3
"""Checks the #include lines under src/ against the layers

    demo -> scenes -> effects, render3d, data -> player, capture, window, browser -> machine -> base

and fails, naming file:line, on: a cycle between folders; a folder including a header of a folder
in a higher layer; a folder missing from the layers; an SDL or libxmp header outside src/window
and src/player.

  check-layers.py [SRC_DIR]   (default: the src/ beside this script's folder)
"""
import os
import re
import sys

# Each folder's layer: a folder may include its own layer's headers and those of the layers below.
LAYER = {
    "demo": 6,
    "scenes": 5,
    "effects": 4, "render3d": 4, "data": 4,
    "player": 3, "capture": 3, "window": 3, "browser": 3,
    "machine": 2,
    "base": 1,
}
PLATFORM = {"window", "player"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
PLATFORM_HEADER = re.compile(r"^(SDL2?/|SDL[_.]|xmp\.h$|libxmp)")


def includes(src):
    """Yields (folder, path, line number, header, quoted) for every include line under src."""
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            path = os.path.join(root, name)
            folder = os.path.relpath(path, src).split(os.sep)[0]
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        yield folder, os.path.relpath(path, os.path.dirname(src)), number, m.group(2), m.group(1) == '"'


def cycles(edges):
    """Every elementary cycle of folders, each once, starting at its smallest folder."""
    found = []

    def walk(start, node, path):
        for nxt in sorted(edges.get(node, ())):
            if nxt == start:
                found.append(path + [start])
            elif nxt > start and nxt not in path:
                walk(start, nxt, path + [nxt])

    for start in sorted(edges):
        walk(start, start, [start])
    return found


def places(where, a, b, shown=3):
    p = where[(a, b)]
    return ", ".join(p[:shown]) + (f" and {len(p) - shown} more" if len(p) > shown else "")


def main():
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src"))
    folders = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    edges, where, problems = {}, {}, []
    for folder in sorted(folders - LAYER.keys()):
        problems.append(f"src/{folder}/: not in the layers (add it to LAYER in {os.path.basename(__file__)})")
    for folder, path, number, header, quoted in includes(src):
        if PLATFORM_HEADER.match(header) and folder not in PLATFORM:
            problems.append(f"{path}:{number}: includes <{header}>: SDL and libxmp belong to src/window and src/player")
        target = header.split("/")[0] if quoted and "/" in header else None
        if target not in folders or target == folder:
            continue
        edges.setdefault(folder, set()).add(target)
        where.setdefault((folder, target), []).append(f"{path}:{number}")
        if folder in LAYER and target in LAYER and LAYER[target] > LAYER[folder]:
            problems.append(f"{path}:{number}: {folder}/ includes \"{header}\": {target}/ is in a higher layer")
    for cycle in cycles(edges):
        problems.append("include cycle " + " -> ".join(cycle) + ":")
        for a, b in zip(cycle, cycle[1:]):
            problems.append(f"  {a}/ includes {b}/ at {places(where, a, b)}")
    if problems:
        print("\n".join(problems))
        print(f"\nlayer check failed: {sum(not p.startswith('  ') for p in problems)} problem(s)", file=sys.stderr)
        return 1
    print("layers: " + "; ".join(f"{a} -> {', '.join(sorted(b))}" for a, b in sorted(edges.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
