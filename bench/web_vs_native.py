#!/usr/bin/env python3
"""The same autopilot races natively and as WebAssembly under node, in one run.

Checks that both builds print the same race JSON bytes, then compares the median frames (goal:
node at most 1.3 times native) and lists the web build's download size, gzip-compressed.
Usage: bench/web_vs_native.py [--rounds N]   (bench/run web builds both first)
"""
import argparse
import gzip
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
# Both builds run on the same one core, one after the other, so that a busy machine weighs on
# them alike (and node's compiler threads share that core with the race, as a phone's would).
CORE = ["taskset", "-c", str(max(os.sched_getaffinity(0)))] if shutil.which("taskset") else []
NATIVE = CORE + [str(ROOT / "build/release/bench/frame_bench")]
NODE = CORE + ["node", str(ROOT / "build/web/bench/frame_bench.js")]
GOAL = 1.3


def longest_level():
    """Index of the shipped level with the most road points (the race benchmark's choice)."""
    files = sorted((ROOT / "assets/levels").glob("*.json"))
    sizes = [len(json.loads(f.read_text())["road"]["points"]) for f in files]
    return sizes.index(max(sizes))


def race(cmd, args, report):
    out = subprocess.run(cmd + args + ["--report", str(report)], check=True, capture_output=True,
                         text=True).stdout
    return json.loads(out)


def gzip_size(path):
    return len(gzip.compress(path.read_bytes(), compresslevel=9))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3, help="alternating runs per build and race")
    opts = ap.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="towline-web-bench-"))
    stress = work / "stress-level.json"
    subprocess.run(NATIVE + ["--write-stress-level", str(stress)], check=True)
    level = longest_level()
    races = [(f"shipped level {level}", ["--level", str(level), "--seed", "7"], opts.rounds),
             ("stress level", ["--level-file", str(stress), "--seconds", "180"], 1)]
    ok = True
    print("frame medians, native and node (best of the rounds; one core, fixed 1/60 s frames)")
    for name, args, rounds in races:
        best = {"native": None, "node": None}
        same = True
        for r in range(rounds):
            for build, cmd in (("native", NATIVE), ("node", NODE)):
                stats = race(cmd, args, work / f"{build}.json")
                if best[build] is None or stats["medianUs"] < best[build]["medianUs"]:
                    best[build] = stats
            if (work / "native.json").read_bytes() != (work / "node.json").read_bytes():
                same = False
                print(f"  {name}: the race JSON differs between native and node "
                      f"({work}/native.json, {work}/node.json)")
                ok = False
        ratio = best["node"]["medianUs"] / best["native"]["medianUs"]
        print(f"  {name:18} frames {best['native']['frames']:6}  native {best['native']['medianUs']:7.1f} us"
              f"  node {best['node']['medianUs']:7.1f} us  node/native x{ratio:.2f}"
              f"  (p99 {best['native']['p99Us']:.0f} / {best['node']['p99Us']:.0f} us)"
              f"  {'same race' if same else 'RACES DIFFER'}  goal x{GOAL}: {'met' if ratio <= GOAL else 'NOT met'}")

    print("download size, gzip -9")
    site = ROOT / "build/web/site"
    groups = [("simulator (towline.js + .wasm)",
               [ROOT / "build/web/src/app/towline.js", ROOT / "build/web/src/app/towline.wasm"])]
    if site.is_dir():
        groups.append(("page (build/web/site)", sorted(p for p in site.rglob("*") if p.is_file())))
    for name, files in groups:
        files = [f for f in files if f.exists()]
        raw = sum(f.stat().st_size for f in files)
        packed = sum(gzip_size(f) for f in files)
        print(f"  {name:32} {len(files):3} files  {raw / 1024:8.1f} KiB  gzip {packed / 1024:7.1f} KiB")
        for f in sorted(files, key=gzip_size, reverse=True)[:5]:
            print(f"    {f.relative_to(ROOT)}  gzip {gzip_size(f) / 1024:.1f} KiB")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
