#!/usr/bin/env python3
"""Fails when a source under src/ includes a header it may not.

The layer table is read from docs/ARCHITECTURE.md (the rows of the table under
"## Layer table"): rank, unit, folders, public headers, and the headers of higher units
a unit may still include (record layouts only, no calls). An include of another unit's
header must name one of that unit's public headers, and that unit must lie lower, or
the header be named in the includer's "also" cell. A header named *_internal.h may be
included only from its own folder or the folders below it.

--self-test checks these rules against a small table of its own."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse_table(text):
    start = text.index("## Layer table")
    units = []
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 5 or not cells[0].isdigit():
            continue
        rank, unit, folders, headers, also = cells[:5]
        units.append({
            "rank": int(rank),
            "unit": unit,
            "folders": re.findall(r"`([^`]+)`", folders),
            # The cell also names types in backquotes: only the headers count.
            "public": {h for h in re.findall(r"`([^`]+)`", headers) if h.endswith(".h")},
            "also": set(re.findall(r"`([^`]+)`", also)),
        })
    return units


def read_table():
    text = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    units = parse_table(text) if "## Layer table" in text else []
    if not units:
        sys.exit("check-layers: no layer table in docs/ARCHITECTURE.md")
    return units


def unit_of(path, units):
    # The longest folder prefix wins: src/net/link is the network link, not net.
    best, best_len = None, -1
    for u in units:
        for f in u["folders"]:
            if (path == f or path.startswith(f.rstrip("/") + "/")) and len(f) > best_len:
                best, best_len = u, len(f)
    return best


def check_include(path, header, units):
    """Why `path` (relative to the root) may not include "header", or None when it may."""
    src = unit_of(path, units)
    target = unit_of("src/" + header, units)
    if os.path.basename(header).endswith("_internal.h"):
        folder = os.path.dirname("src/" + header)
        if not path.startswith(folder + "/"):
            return f"includes {header}, internal to {folder}/"
    if src is None or target is None or target is src:
        return None
    allowed_by_also = header in src["also"] or f"{target['unit']}/*" in src["also"]
    if target["rank"] >= src["rank"] and not allowed_by_also:
        return (f"{src['unit']} (layer {src['rank']}) includes {header} "
                f"of {target['unit']} (layer {target['rank']})")
    if header not in target["public"]:
        return f"{src['unit']} includes {header}, not a public header of {target['unit']}"
    return None


def main():
    units = read_table()
    faults = 0
    for dirpath, _dirs, files in os.walk(os.path.join(root, "src")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".c")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
            if unit_of(path, units) is None:
                print(f"check-layers: {path}: in no layer of the table")
                faults += 1
                continue
            for n, line in enumerate(open(os.path.join(root, path), encoding="utf-8"), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                why = check_include(path, m.group(1), units)
                if why:
                    print(f"check-layers: {path}:{n}: {why}")
                    faults += 1
    if faults:
        print(f"check-layers: {faults} include(s) against the layer table of docs/ARCHITECTURE.md")
        return 1
    print("check-layers: every include follows the layer table")
    return 0


SELF_TEST_TABLE = """## Layer table

| Rank | Unit | Folders | Public headers | Also includes |
|---|---|---|---|---|
| 0 | low | `src/low` | `low/low.h`, `low/more.h` (the `Thing` type) | `mid/*` |
| 1 | mid | `src/mid` | `mid/mid.h`, `mid/records.h` | `top/records.h` |
| 2 | top | `src/top`, `src/main.cpp` | `top/top.h`, `top/records.h` | |
| 3 | sub | `src/top/sub` | `top/sub/sub.h` | |

## Next
"""

SELF_TEST_CASES = [
    # (including file, header, allowed)
    ("src/mid/a.cpp", "low/low.h", True),              # public header of a lower unit
    ("src/mid/a.cpp", "low/more.h", True),
    ("src/mid/a.cpp", "low/hidden.h", False),          # lower, but not public
    ("src/mid/a.cpp", "mid/anything.h", True),         # its own unit
    ("src/mid/a.cpp", "top/top.h", False),             # higher unit
    ("src/mid/a.cpp", "top/records.h", True),          # higher, named in "also"
    ("src/main.cpp", "mid/mid.h", True),               # a file listed as a folder
    ("src/main.cpp", "top/sub/sub.h", False),          # the longest folder wins: sub is higher
    ("src/low/x.cpp", "mid/mid.h", True),              # higher, its unit named in "also"
    ("src/low/x.cpp", "mid/hidden.h", False),          # "also" lifts the rank, not the public list
    ("src/mid/a.cpp", "mid/a_internal.h", True),       # internal, same folder
    ("src/mid/deep/b.cpp", "mid/a_internal.h", True),  # internal, a folder below
    ("src/mid/c.cpp", "mid/deep/b_internal.h", False),  # internal to a folder below the includer
    ("src/top/t.cpp", "mid/a_internal.h", False),      # internal, another unit
    ("src/top/t.cpp", "unknown/x.h", True),            # no unit: a system or generated header
]


def self_test():
    units = parse_table(SELF_TEST_TABLE)
    wrong = 0
    for path, header, allowed in SELF_TEST_CASES:
        why = check_include(path, header, units)
        if (why is None) != allowed:
            print(f"check-layers self-test: {path} including {header}: expected "
                  f"{'allowed' if allowed else 'refused'}, got {why or 'allowed'}")
            wrong += 1
    print(f"{len(SELF_TEST_CASES) - wrong} passed, {wrong} failed")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(self_test() if sys.argv[1:] == ["--self-test"] else main())
