#!/usr/bin/env python3
"""Fails when a source under src/ includes a header of a higher layer.

The layer table is read from docs/ARCHITECTURE.md (the rows of the table under
"## Layer table"): rank, unit, folders, and the headers of higher units a unit may still
include (record layouts only, no calls). A unit may include its own headers and those
of every unit of a lower or equal rank... equal ranks only when named in "also"."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_table():
    text = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    start = text.index("## Layer table")
    units = []
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 5 or not cells[0].isdigit():
            continue
        rank, unit, folders, _headers, also = cells[:5]
        units.append({
            "rank": int(rank),
            "unit": unit,
            "folders": re.findall(r"`([^`]+)`", folders),
            "also": set(re.findall(r"`([^`]+)`", also)),
        })
    if not units:
        sys.exit("check-layers: no layer table in docs/ARCHITECTURE.md")
    return units


def unit_of(path, units):
    # The longest folder prefix wins: src/core/top is the top, not core ground.
    best, best_len = None, -1
    for u in units:
        for f in u["folders"]:
            if (path == f or path.startswith(f.rstrip("/") + "/")) and len(f) > best_len:
                best, best_len = u, len(f)
    return best


def main():
    units = read_table()
    faults = 0
    for dirpath, _dirs, files in os.walk(os.path.join(root, "src")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".c")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root)
            src = unit_of(path, units)
            if src is None:
                print(f"check-layers: {path}: in no layer of the table")
                faults += 1
                continue
            for n, line in enumerate(open(os.path.join(root, path), encoding="utf-8"), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                header = m.group(1)
                target = unit_of("src/" + header, units)
                if target is None or target is src:
                    continue
                if target["rank"] < src["rank"] or header in src["also"] or f"{target['unit']}/*" in src["also"]:
                    continue
                print(f"check-layers: {path}:{n}: {src['unit']} (layer {src['rank']}) includes {header} "
                      f"of {target['unit']} (layer {target['rank']})")
                faults += 1
    if faults:
        print(f"check-layers: {faults} include(s) against the layer order of docs/ARCHITECTURE.md")
        return 1
    print("check-layers: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
