#!/usr/bin/env python3
"""How the race frame grows with the road: the longest shipped level as it is and with its road
made N times longer (bench/make_level.py: the same cars per kilometre, bots and player), each
raced by frame_bench's autopilot, the two side by side at once on two cores, a few rounds.
Prints each one's median frame, the ratio (goal: at most 1.25 for 16 times the road) and what
each car added beyond the first level's costs.

  bench/run roads [--times 16] [--runs 3] [--seed 7] [--cores 2,4] [--frame-bench PATH]
"""
import argparse
import json
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from make_level import longer_road  # noqa: E402

FRAME_BENCH = ROOT / "build/release/bench/frame_bench"
GOAL = 1.25


def longest_level():
    """The shipped level with the most road points (the race benchmark's choice)."""
    files = sorted((ROOT / "assets/levels").glob("*.json"))
    return max(files, key=lambda f: len(json.loads(f.read_text())["road"]["points"]))


def write_level(source, times, out):
    level = json.loads(source.read_text())
    level["road"]["points"] = longer_road(level["road"]["points"], times)
    out.write_text(json.dumps(level))


def start(bench, level, seed, core):
    cmd = [str(bench), "--level-file", str(level), "--seed", str(seed)]
    if core is not None and shutil.which("taskset"):
        cmd = ["taskset", "-c", str(core)] + cmd
    return subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--times", type=int, default=16)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--cores", default="2,4", help="two cores to pin the races to")
    parser.add_argument("--frame-bench", default=str(FRAME_BENCH),
                        help="the frame_bench to run (another build's, to compare)")
    args = parser.parse_args()
    if args.times < 2 or args.runs < 1:
        parser.error("--times: at least 2; --runs: at least 1")
    cores = [int(c) for c in args.cores.split(",")][:2] if args.cores else [None, None]
    source = longest_level()
    results = {1: [], args.times: []}
    with tempfile.TemporaryDirectory() as tmp:
        levels = {}
        for times in results:
            levels[times] = Path(tmp) / f"x{times}.json"
            write_level(source, times, levels[times])
        for _ in range(args.runs):
            running = {t: start(args.frame_bench, levels[t], args.seed, cores[i]) for i, t in enumerate(results)}
            for times, proc in running.items():
                out, _ = proc.communicate()
                if proc.returncode != 0:
                    sys.exit(f"frame_bench failed on the road x{times}")
                results[times].append(json.loads(out))
    print(f"{source.name}, seed {args.seed}, {args.runs} rounds side by side:")
    median = {}
    for times, runs in results.items():
        median[times] = statistics.median(r["medianUs"] for r in runs)
        print(f"  road x{times:<3} {runs[0].get('cars', '?'):>5} cars  {runs[0]['frames']:6} frames  "
              f"median frame {median[times]:7.2f} us  (runs: "
              + ", ".join(f"{r['medianUs']:.2f}" for r in runs) + ")")
    ratio = median[args.times] / median[1]
    extra = results[args.times][0].get("cars", 0) - results[1][0].get("cars", 0)
    per_car = (median[args.times] - median[1]) * 1000 / extra if extra > 0 else 0
    print(f"  x{args.times} / x1: {ratio:.2f} (goal at most {GOAL})"
          f"  {per_car:.1f} ns a frame for each car beyond the first road's")


if __name__ == "__main__":
    main()
