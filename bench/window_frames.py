#!/usr/bin/env python3
"""Frame cost of the desktop window under Xvfb (Mesa llvmpipe): autopilot races played in a
window of the given size, each printing its frame-time summary; reports the CPU per frame in the
game step, the draw list and the GL submit, and the time from process start to the first drawn
frame."""
import argparse
import json
import statistics
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("--size", default="1080x1920")
parser.add_argument("--level", type=int, default=0)
parser.add_argument("--runs", type=int, default=3)
parser.add_argument("--binary", default="build/release/src/app/towline")
args = parser.parse_args()
w, h = (int(v) for v in args.size.lower().split("x"))

runs = []
with tempfile.TemporaryDirectory() as tmp:
    for seed in range(1, args.runs + 1):
        cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {w + 64}x{h + 64}x24 -noreset", args.binary, "play",
               "--size", args.size, "--autopilot", "--quit-after-race", "--frame-times",
               "--level", str(args.level), "--seed", str(seed), "--prefs", f"{tmp}/prefs.json"]
        p = subprocess.run(cmd, capture_output=True, text=True)
        if p.returncode != 0:
            sys.exit(f"run failed ({p.returncode}): {p.stderr}")
        runs.append(json.loads(p.stderr.strip().splitlines()[-1]))

print(f"window {runs[0]['screen'][0]}x{runs[0]['screen'][1]}, level {args.level}, {len(runs)} races")
print(f"  first drawn frame after start: {statistics.median(r['firstFrameMs'] for r in runs):7.1f} ms (median)")
stages = runs[0].get("startupMs", {})
if stages:
    print("  start-up, ms after process start (median): " + ", ".join(
        f"{k} {statistics.median(r['startupMs'][k] for r in runs):.0f}" for k in stages))
for key, what in [("stepMs", "game step (per step)"), ("buildMs", "draw list"),
                  ("submitMs", "GL submit"), ("drawAndSwapMs", "draw + swap (wall)")]:
    mean = statistics.mean(r[key]["mean"] for r in runs)
    p95 = max(r[key]["p95"] for r in runs)
    print(f"  {what:<24} mean {mean:7.3f} ms   p95 {p95:7.3f} ms")
