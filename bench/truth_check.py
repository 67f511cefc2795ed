#!/usr/bin/env python3
"""Compares `clearvane --scan-json` output with a workspace's truth.json.

usage: bench/truth_check.py TRUTH_JSON SCAN_JSON_FILE WORKSPACE_ROOT

Every candidate must match on path, rule key, item type, size and file count, nothing
may be missing or extra, and the list must be sorted largest first. Exit status 1 and
a list of differences when the scan disagrees.
"""

import json
import sys


def compare(truth, scan, root):
    """Returns a list of problems (empty when the scan agrees with the truth)."""
    problems = []
    prefix = root.rstrip("/") + "/"
    want = {it["path"]: it for it in truth["items"]}
    got = {}
    for it in scan:
        path = it.get("path", "")
        if not path.startswith(prefix):
            problems.append(f"path outside the workspace: {path}")
            continue
        rel = path[len(prefix):]
        if rel in got:
            problems.append(f"reported twice: {rel}")
        got[rel] = it
    for rel in sorted(set(want) - set(got)):
        w = want[rel]
        problems.append(f"missing: {rel} ({w['rule_key']}, {w['size_bytes']} bytes)")
    for rel in sorted(set(got) - set(want)):
        g = got[rel]
        problems.append(f"unexpected: {rel} ({g.get('rule_key')}, {g.get('size_bytes')} bytes)")
    for rel in sorted(set(want) & set(got)):
        w, g = want[rel], got[rel]
        for key in ("rule_key", "item_type", "size_bytes", "file_count"):
            if w[key] != g.get(key):
                problems.append(f"{key} differs for {rel}: expected {w[key]!r}, got {g.get(key)!r}")
    sizes = [it.get("size_bytes", 0) for it in scan]
    if any(a < b for a, b in zip(sizes, sizes[1:])):
        problems.append("result is not sorted by size, largest first")
    return problems


def check(truth_path, scan_text, root):
    with open(truth_path) as f:
        truth = json.load(f)
    try:
        scan = json.loads(scan_text)
    except ValueError as e:
        return truth, [f"scan output is not JSON: {e}"]
    if not isinstance(scan, list):
        return truth, ["scan output is not a JSON array"]
    return truth, compare(truth, scan, root)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1]) as f:
        truth, problems = check(argv[0], f.read(), argv[2])
    if problems:
        print(f"ground truth check FAILED: {len(problems)} difference(s)", file=sys.stderr)
        for p in problems[:40]:
            print("  " + p, file=sys.stderr)
        return 1
    total = sum(it["size_bytes"] for it in truth["items"])
    print(f"ground truth check passed: {len(truth['items']):,} candidates, {total:,} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
