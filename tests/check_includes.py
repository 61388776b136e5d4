#!/usr/bin/env python3
"""The floors of src/: every include goes down a floor or stays in its folder,
and no two units (a header with its source) include each other, even through
others.

    tests/check_includes.py [SRC]      check the tree (default: src/ beside tests/)
    tests/check_includes.py --self-test

The floors are written here, and only here: a new folder under src/ is placed on
its floor on purpose, or the check fails.
"""
import os
import re
import sys
import tempfile

FLOORS = {
    "core": 0,       # board, moves, tables, generation, perft counting
    "eval": 1,       # static evaluation (on core)
    "notation": 1,   # FEN, coordinates, SAN, pictures (on core)
    "search": 2,     # the search, on eval and notation
    "tools": 3,      # PGN, EPD, generators, on the search
    "session": 4,    # the session and its protocols, on everything
    "": 5,           # main.cpp on top
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units_of(src):
    """unit name ("core/board") -> list of (file, included unit names)."""
    units = {}
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            unit = rel.rsplit(".", 1)[0]
            with open(path, encoding="utf-8") as f:
                included = [i.rsplit(".", 1)[0] for i in INCLUDE.findall(f.read())]
            units.setdefault(unit, []).append((rel, included))
    return units


def folder(unit):
    return unit.split("/")[0] if "/" in unit else ""


def check(src):
    problems = []
    units = units_of(src)
    for unit, files in units.items():
        if folder(unit) not in FLOORS:
            problems.append(f"{unit}: folder '{folder(unit)}' has no floor in tests/check_includes.py")
        for rel, included in files:
            for inc in included:
                if inc == unit:
                    continue
                here, there = folder(unit), folder(inc)
                if there not in FLOORS or here not in FLOORS or here == there:
                    continue
                if FLOORS[there] > FLOORS[here]:
                    problems.append(f"{rel}: includes {inc} a floor up")
                elif FLOORS[there] == FLOORS[here]:
                    problems.append(f"{rel}: includes {inc} sideways, on its own floor")
    # Circles between units: a depth-first walk of the unit graph.
    edges = {u: sorted({i for _, inc in fs for i in inc if i != u and i in units}) for u, fs in units.items()}
    state, stack = {}, []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in edges[u]:
            if state.get(v) == 1:
                cycle = stack[stack.index(v):] + [v]
                problems.append("units include each other: " + " -> ".join(cycle))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    for u in sorted(units):
        if u not in state:
            visit(u)
    return problems


def self_test():
    """The check fails on an upward include, a sideways one and a circle."""
    def tree(files):
        d = tempfile.mkdtemp()
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, rel)), exist_ok=True)
            with open(os.path.join(d, rel), "w") as f:
                f.write(text)
        return d

    good = {"core/a.h": "", "core/a.cpp": '#include "core/a.h"\n', "eval/e.h": '#include "core/a.h"\n',
            "main.cpp": '#include "eval/e.h"\n'}
    cases = [
        ("a clean tree", good, 0),
        ("an upward include", dict(good, **{"core/a.cpp": '#include "eval/e.h"\n'}), 1),
        ("a sideways include", dict(good, **{"notation/n.h": '#include "eval/e.h"\n'}), 1),
        ("a circle of units", dict(good, **{"core/b.h": "", "core/b.cpp": '#include "core/a.h"\n',
                                            "core/a.cpp": '#include "core/b.h"\n'}), 1),
        ("a folder without a floor", dict(good, **{"gui/g.h": '#include "core/a.h"\n'}), 1),
    ]
    failed = 0
    for name, files, expected in cases:
        got = len(check(tree(files)))
        if (got > 0) != (expected > 0):
            print(f"self-test: {name}: {got} problems, expected {'some' if expected else 'none'}")
            failed += 1
    return failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = check(src)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
